/*
 * Presents the task tree's phase and tag filters as rows of chips and passes taps back to the
 * tree. Binding to the tree waits until QML has finished creating the object and a project id is
 * set. A tap changes only the tree; its stateChanged signal then leads to refresh(), which
 * rebuilds both row models. Until a tree is bound, the lists are empty and the actions do nothing.
 */
#include "features/tasks/presentation/task_filter_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/tasks/presentation/task_tree_providers.h"

#include <QQmlEngine>
#include <QVariantMap>

namespace tovrin {

TaskFilterState::TaskFilterState(QObject *parent) : QObject(parent) {}
TaskFilterState::~TaskFilterState() = default;

void TaskFilterState::setProjectId(const QString &id) {
    if (id == m_projectId)
        return;
    m_projectId = id;
    start();
    emit changed();
}

void TaskFilterState::componentComplete() {
    m_complete = true;
    start();
}

void TaskFilterState::start() {
    // Called from both the id setter and componentComplete, so the two may come in either order.
    // The failure paths below leave m_tree null, which lets a later id change try again.
    if (!m_complete || m_projectId.isEmpty() || m_tree)
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Filter bars: no state container"));
        return;
    }
    try {
        m_tree = container->get(taskTreeNotifierProvider, m_projectId);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Filter bars could not start: ") + AppLogger::describe(std::current_exception()));
        m_tree.reset();
        return;
    }
    connect(m_tree.get(), &TaskTreeNotifier::stateChanged, this, &TaskFilterState::refresh);
    // The connection reports only later changes, so the tree's present state is read once here.
    refresh();
}

// The models are filled before the signal, so handlers of changed see rows that match the flags.
void TaskFilterState::refresh() {
    m_phases.setRows(KeyedListModel::itemRows(phases(), QStringLiteral("id")));
    m_tags.setRows(KeyedListModel::itemRows(tags(), QStringLiteral("id")));
    emit changed();
}

QVariantList TaskFilterState::phases() const {
    QVariantList items;
    if (!m_tree)
        return items;
    for (const PhaseRef &phase : m_tree->selectablePhases())
        items.append(QVariantMap{{QStringLiteral("id"), phase.id},
                                 {QStringLiteral("label"), phase.label()},
                                 {QStringLiteral("selected"), m_tree->state().phaseFilter == phase.id}});
    return items;
}

// True only when neither a phase nor the unfiled filter is active; without a tree it is false,
// unlike allTags().
bool TaskFilterState::allPhases() const {
    return m_tree && !m_tree->state().phaseFilter && !m_tree->state().unfiledOnly;
}

bool TaskFilterState::unfiledOnly() const { return m_tree && m_tree->state().unfiledOnly; }

QVariantList TaskFilterState::tags() const {
    QVariantList items;
    if (!m_tree)
        return items;
    for (const TaskTag &tag : m_tree->state().tags)
        items.append(TaskTreeNotifier::tagItem(tag, m_tree->state().tagFilter.contains(tag.id())));
    return items;
}

// No tree counts as no tag filter, so this is true before binding.
bool TaskFilterState::allTags() const { return !m_tree || m_tree->state().tagFilter.isEmpty(); }

void TaskFilterState::retryPhases() {
    if (m_tree)
        m_tree->retryPhases();
}

void TaskFilterState::retryTags() {
    if (m_tree)
        m_tree->retry();
}

void TaskFilterState::choosePhase(const QString &phaseId) {
    // An empty id becomes nullopt, the value allPhases() reads as no phase chosen.
    if (m_tree)
        m_tree->setPhaseFilter(phaseId.isEmpty() ? std::nullopt : std::optional<QString>(phaseId));
}

void TaskFilterState::toggleUnfiled() {
    if (m_tree)
        m_tree->toggleUnfiledFilter();
}

void TaskFilterState::toggleTag(const QString &tagId) {
    if (m_tree)
        m_tree->toggleTagFilter(tagId);
}

void TaskFilterState::clearTags() {
    if (m_tree)
        m_tree->clearTagFilter();
}

} // namespace tovrin
