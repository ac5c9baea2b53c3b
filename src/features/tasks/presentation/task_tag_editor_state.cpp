/*
 * Checks and creates a tag through the task tree state of one project. The tree is fetched once
 * both the QML object is complete and a project id is set; until then a name is checked against no
 * existing tags and a submit does nothing. One creation runs at a time, with m_busy raised from
 * submit until the answer.
 */
#include "features/tasks/presentation/task_tag_editor_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/tasks/domain/tag_usecases.h"
#include "features/tasks/presentation/task_tree_providers.h"

#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

TaskTagEditorState::TaskTagEditorState(QObject *parent) : QObject(parent) {}
TaskTagEditorState::~TaskTagEditorState() = default;

void TaskTagEditorState::setProjectId(const QString &id) {
    if (id == m_projectId)
        return;
    m_projectId = id;
    start();
    emit projectIdChanged();
}

void TaskTagEditorState::componentComplete() {
    m_complete = true;
    start();
}

void TaskTagEditorState::start() {
    // Either the project id or the completion may arrive last, so both callers come here and the
    // one that finds everything in place fetches the tree.
    if (!m_complete || m_projectId.isEmpty() || m_tree)
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Tag editor: no state container"));
        return;
    }
    try {
        m_tree = container->get(taskTreeNotifierProvider, m_projectId);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Tag editor could not start: ") + AppLogger::describe(std::current_exception()));
    }
}

QString TaskTagEditorState::validate(const QString &name) const {
    QSet<QString> taken;
    if (m_tree)
        for (const TaskTag &tag : m_tree->state().tags)
            taken.insert(tag.name());
    return TagUsecases::validate(name, taken).value_or(QString());
}

void TaskTagEditorState::submit(const QString &name) {
    if (!m_tree || m_busy)
        return;
    submitWork(name);
}

// The name is taken by value because the coroutine goes on after the caller's reference may have
// ended.
QCoro::Task<> TaskTagEditorState::submitWork(QString name) {
    QPointer<TaskTagEditorState> self(this);
    // This copy keeps the tree alive until the creation ends, even if the editor is destroyed
    // first.
    const std::shared_ptr<TaskTreeNotifier> tree = m_tree;
    m_busy = true;
    emit busyChanged();
    auto create = tree->createTag(name);
    const std::optional<TaskTag> tag = co_await create;
    // The sheet closed meanwhile: it hears nothing.
    if (!self)
        co_return;
    m_busy = false;
    emit busyChanged();
    if (tag)
        emit created(tag->id());
}

} // namespace tovrin
