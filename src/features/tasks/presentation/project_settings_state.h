#pragma once

#include "core/db/query_stream.h"
#include "core/widgets/load_state.h"
#include "features/projects/domain/project.h"
#include "features/projects/project_write_block.h"
#include "core/models/keyed_list_model.h"
#include "features/tasks/presentation/task_tree_notifier.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

class ProjectService;
class ToastSink;

// What the project settings page shows of one project: whether it is still listed, its name,
// key and status, whether the user may change it, and its task tags for the tag list. Status
// changes are refused here too for a view-only project, not only by the dimmed rows.
class ProjectSettingsState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    // False until the projects list first arrives.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // The project list this page finds its project in (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString projectName READ projectName NOTIFY changed)
    Q_PROPERTY(QString projectKey READ projectKey NOTIFY changed)
    // "active", "parked" or "archived".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool locked READ locked NOTIFY changed)
    // Why a change is refused: view-only, or the access ended.
    Q_PROPERTY(QString lockMessage READ lockMessage NOTIFY changed)
    // Rows: tagId, name, color.
    Q_PROPERTY(tovrin::KeyedListModel *tags READ tags CONSTANT)
    // The project's task tags (a LoadState value): tags that could not be read are not none.
    Q_PROPERTY(int tagsLoad READ tagsLoad NOTIFY changed)

public:
    explicit ProjectSettingsState(QObject *parent = nullptr);
    ~ProjectSettingsState() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    bool loaded() const { return m_projects && m_projects->value().has_value(); }
    bool found() const { return m_project.has_value(); }
    int loadState() const { return m_projects ? m_load.value() : LoadState::Loading; }
    // Reads the project list again.
    Q_INVOKABLE void retry();
    QString projectName() const { return m_project ? m_project->name() : QString(); }
    QString projectKey() const { return m_project ? m_project->key() : QString(); }
    QString status() const;
    bool locked() const { return m_writeBlock && m_writeBlock->blocked(); }
    QString lockMessage() const {
        return m_writeBlock && m_writeBlock->blocked() ? m_writeBlock->toast() : ProjectWriteBlock::kToast;
    }
    KeyedListModel *tags() { return &m_tags; }
    int tagsLoad() const { return m_tree ? m_tree->tagsLoad() : LoadState::Loading; }
    Q_INVOKABLE void retryTags() {
        if (m_tree)
            m_tree->retry();
    }

    void classBegin() override {}
    void componentComplete() override;

    // A tap on a dimmed row: the view-only sentence as an error toast.
    Q_INVOKABLE void refuseLocked();
    Q_INVOKABLE void activate() { setStatus(ProjectStatus::active); }
    Q_INVOKABLE void park() { setStatus(ProjectStatus::parked); }
    Q_INVOKABLE void archive() { setStatus(ProjectStatus::archived); }
    // A refused name reaches the user through the tree's error.
    Q_INVOKABLE void renameTag(const QString &tagId, const QString &name);
    Q_INVOKABLE void deleteTag(const QString &tagId);
    Q_INVOKABLE void reorderTags(int oldIndex, int newIndex);

signals:
    void changed();

private:
    void start();
    void followProjects();
    void followTags();
    void setStatus(ProjectStatus status);
    QCoro::Task<> setStatusWork(ProjectStatus status);
    QCoro::Task<> renameWork(TaskTag tag, QString name);

    QString m_projectId;
    bool m_complete = false;
    std::optional<Project> m_project;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projects;
    StreamsLoad m_load;
    std::shared_ptr<ProjectService> m_service;
    std::shared_ptr<ProjectWriteBlock> m_writeBlock;
    std::shared_ptr<TaskTreeNotifier> m_tree;
    std::shared_ptr<ToastSink> m_toasts;
    KeyedListModel m_tags{{"tagId", "name", "color"}};
};

} // namespace tovrin
