#pragma once

#include "features/tasks/presentation/task_tree_notifier.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

// The "New tag" sheet's check and create. Lives and dies with the sheet.
class TaskTagEditorState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    explicit TaskTagEditorState(QObject *parent = nullptr);
    ~TaskTagEditorState() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    bool busy() const { return m_busy; }

    void classBegin() override {}
    void componentComplete() override;

    // The field's message, checked against the project's current tag names; empty when it passes.
    Q_INVOKABLE QString validate(const QString &name) const;
    // Creates the tag; `created` follows unless it is refused (the refusal goes to the tree).
    Q_INVOKABLE void submit(const QString &name);

signals:
    void projectIdChanged();
    void busyChanged();
    void created(const QString &tagId);

private:
    void start();
    QCoro::Task<> submitWork(QString name);

    QString m_projectId;
    bool m_complete = false;
    bool m_busy = false;
    std::shared_ptr<TaskTreeNotifier> m_tree;
};

} // namespace tovrin
