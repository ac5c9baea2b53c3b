#pragma once

#include "features/tasks/presentation/task_tree_notifier.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

// The phase and tag filter bars of the project page: the open phases of the roadmap (followed
// live by the task tree) and the project's tags as chips, over the filters the task tree keeps.
// Holds no filter of its own.
class TaskFilterState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    // {id, label, selected} per open phase, in roadmap order.
    Q_PROPERTY(tovrin::KeyedListModel *phases READ phaseModel CONSTANT)
    // Whether the phases are read (a LoadState value): phases that could not be read are not none.
    Q_PROPERTY(int phasesLoad READ phasesLoad NOTIFY changed)
    Q_PROPERTY(bool allPhases READ allPhases NOTIFY changed)
    Q_PROPERTY(bool unfiledOnly READ unfiledOnly NOTIFY changed)
    // {id, name, color, selected} per task tag.
    Q_PROPERTY(tovrin::KeyedListModel *tags READ tagModel CONSTANT)
    // Whether the tags are read (a LoadState value): tags that could not be read are not none.
    Q_PROPERTY(int tagsLoad READ tagsLoad NOTIFY changed)
    Q_PROPERTY(bool allTags READ allTags NOTIFY changed)

public:
    explicit TaskFilterState(QObject *parent = nullptr);
    ~TaskFilterState() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    QVariantList phases() const;
    KeyedListModel *phaseModel() { return &m_phases; }
    KeyedListModel *tagModel() { return &m_tags; }
    bool allPhases() const;
    int phasesLoad() const { return m_tree ? m_tree->phasesLoad() : LoadState::Loading; }
    bool unfiledOnly() const;
    QVariantList tags() const;
    int tagsLoad() const { return m_tree ? m_tree->tagsLoad() : LoadState::Loading; }
    bool allTags() const;

    void classBegin() override {}
    void componentComplete() override;

    // Empty clears the phase filter.
    Q_INVOKABLE void choosePhase(const QString &phaseId);
    Q_INVOKABLE void retryPhases();
    // Reads the list again, its tags with it.
    Q_INVOKABLE void retryTags();
    Q_INVOKABLE void toggleUnfiled();
    Q_INVOKABLE void toggleTag(const QString &tagId);
    Q_INVOKABLE void clearTags();

signals:
    void changed();

private:
    void start();
    void refresh();

    QString m_projectId;
    bool m_complete = false;
    std::shared_ptr<TaskTreeNotifier> m_tree;
    // One item per row, keyed by id.
    KeyedListModel m_phases{{"modelData"}};
    KeyedListModel m_tags{{"modelData"}};
};

} // namespace tovrin
