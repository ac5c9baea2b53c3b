/*
 * Backs a settings page for one project by joining the projects list, the project's write block
 * and its task tree into properties that share one changed signal. Nothing is fetched until both
 * the project id is set and QML has completed the object; start() then takes the shared services
 * from the container and subscribes. From there data flows one way: the list stream refills
 * m_project, the tree refills the tag rows, and edits go out to the service or the tree rather
 * than into these copies.
 */
#include "features/tasks/presentation/project_settings_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/utils/app_logger.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/tasks/presentation/task_tree_providers.h"

#include <QColor>
#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

ProjectSettingsState::ProjectSettingsState(QObject *parent) : QObject(parent) {}
ProjectSettingsState::~ProjectSettingsState() = default;

void ProjectSettingsState::setProjectId(const QString &id) {
    if (id == m_projectId)
        return;
    m_projectId = id;
    start();
    emit changed();
}

void ProjectSettingsState::componentComplete() {
    m_complete = true;
    start();
}

// Runs from both setProjectId and componentComplete, since either may come last. A held m_tree
// marks the state as started, so later calls return at once.
void ProjectSettingsState::start() {
    if (!m_complete || m_projectId.isEmpty() || m_tree)
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Project settings: no state container"));
        return;
    }
    try {
        m_service = container->get(projectServiceProvider);
        m_writeBlock = container->get(projectWriteBlockProvider, m_projectId);
        m_tree = container->get(taskTreeNotifierProvider, m_projectId);
        m_toasts = container->get(toastSinkProvider);
        m_projects = m_service->watchAll();
    } catch (...) {
        AppLogger::warn(QStringLiteral("Project settings could not start: ") +
                        AppLogger::describe(std::current_exception()));
        // m_tree doubles as the started flag, so it is dropped to let a later start() try again.
        m_tree.reset();
        return;
    }
    m_projects->onValue(this, [this](const QList<Project> &) { followProjects(); });
    connect(&m_load, &StreamsLoad::changed, this, &ProjectSettingsState::changed);
    m_load.watch(m_projects.get());
    connect(m_writeBlock.get(), &ProjectWriteBlock::changed, this, &ProjectSettingsState::changed);
    connect(m_tree.get(), &TaskTreeNotifier::stateChanged, this, &ProjectSettingsState::followTags);
    connect(m_tree.get(), &TaskTreeNotifier::stateChanged, this, &ProjectSettingsState::changed);
    // Both are run once by hand, because the list and the tree may already hold values that no
    // later signal would announce.
    followProjects();
    followTags();
}

void ProjectSettingsState::retry() {
    // Does nothing unless the list has failed, so a working stream is not replaced. The project
    // found earlier stays in m_project until followProjects runs again.
    if (!m_service || m_load.value() != LoadState::Failed)
        return;
    m_load.clear();
    m_projects = m_service->watchAll();
    m_projects->onValue(this, [this](const QList<Project> &) { followProjects(); });
    m_load.watch(m_projects.get());
}

void ProjectSettingsState::followProjects() {
    // Cleared first, so a project that has left the list turns found() false instead of showing
    // old data.
    m_project.reset();
    if (m_projects && m_projects->value())
        for (const Project &project : *m_projects->value())
            if (project.id() == m_projectId)
                m_project = project;
    emit changed();
}

void ProjectSettingsState::followTags() {
    QList<KeyedListModel::Row> rows;
    // The first value is the row key; the three in braces follow the role order given to m_tags.
    // fromRgba keeps the alpha byte: 0x803366CC stays half transparent.
    for (const TaskTag &tag : m_tree->state().tags)
        rows.append({tag.id(), {tag.id(), tag.name(), QColor::fromRgba(tag.colorValue())}});
    m_tags.setRows(rows);
}

QString ProjectSettingsState::status() const {
    if (!m_project)
        return {};
    switch (m_project->status()) {
    case ProjectStatus::active:
        return QStringLiteral("active");
    case ProjectStatus::parked:
        return QStringLiteral("parked");
    case ProjectStatus::archived:
        return QStringLiteral("archived");
    }
    return {};
}

void ProjectSettingsState::refuseLocked() {
    if (m_toasts)
        m_toasts->showError(lockMessage());
}

void ProjectSettingsState::setStatus(ProjectStatus status) {
    if (!m_project)
        return;
    if (locked()) {
        m_toasts->showError(lockMessage());
        return;
    }
    setStatusWork(status);
}

QCoro::Task<> ProjectSettingsState::setStatusWork(ProjectStatus status) {
    // The service and id are copied into the coroutine, so nothing after the wait reads this
    // object, which may be gone by then. A failure is only logged, and m_project is not touched
    // here.
    const std::shared_ptr<ProjectService> service = m_service;
    const QString id = m_projectId;
    try {
        auto write = service->setStatus(id, status);
        co_await write;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Changing a project's status failed: ") +
                        AppLogger::describe(std::current_exception()));
    }
}

void ProjectSettingsState::renameTag(const QString &tagId, const QString &name) {
    if (!m_tree)
        return;
    for (const TaskTag &tag : m_tree->state().tags)
        if (tag.id() == tagId) {
            // The tag is passed by value and the loop is left at once, as the rename may change
            // the list being walked. An unknown id does nothing.
            renameWork(tag, name);
            return;
        }
}

QCoro::Task<> ProjectSettingsState::renameWork(TaskTag tag, QString name) {
    // Holds the tree until the rename has finished, even if this object goes first.
    const std::shared_ptr<TaskTreeNotifier> tree = m_tree;
    auto rename = tree->renameTag(std::move(tag), std::move(name));
    co_await rename;
}

void ProjectSettingsState::deleteTag(const QString &tagId) {
    if (m_tree)
        m_tree->deleteTag(tagId);
}

void ProjectSettingsState::reorderTags(int oldIndex, int newIndex) {
    if (m_tree)
        m_tree->reorderTags(oldIndex, newIndex);
}

} // namespace tovrin
