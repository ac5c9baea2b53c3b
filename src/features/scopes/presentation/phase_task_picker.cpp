/*
 * Backs the sheet that picks which tasks belong to one phase. Once complete and given a project,
 * it attaches to that project's roadmap notifier, and each state change runs refresh, which
 * rebuilds the rows from the tasks, filters and pending selection. Picks stay in m_selection until
 * a save compares them with the tasks' current phases and places the differences one by one. All
 * properties share the single changed() signal.
 */
#include "phase_task_picker.h"

#include "core/enums/enum_names.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/scopes/domain/phase_picker_usecases.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/task_usecases.h"
#include "scopes_notifier.h"

#include <QQmlEngine>

namespace tovrin {

namespace {

// The order must match the values appended in refresh, because the model finds a value by its
// role's position.
const QList<QByteArray> kPickerRoles{"taskId", "title", "key", "done", "selected", "phaseLabel", "inThisPhase"};

// The pointer refers into the given list, so it is good only while that list lives unchanged.
const Task *taskById(const QList<Task> &tasks, const QString &id) {
    for (const Task &task : tasks) {
        if (task.id() == id)
            return &task;
    }
    return nullptr;
}

} // namespace

PhaseTaskPicker::PhaseTaskPicker(QObject *parent) : QObject(parent), m_rows(kPickerRoles) {}

void PhaseTaskPicker::componentComplete() {
    // QML may set the ids in any order before this point; attach waits for the flag, so the
    // container is looked up once the object is complete.
    m_complete = true;
    attach();
}

void PhaseTaskPicker::setProjectId(const QString &id) {
    if (id == m_projectId)
        return;
    m_projectId = id;
    attach();
}

void PhaseTaskPicker::setPhaseId(const QString &id) {
    if (id == m_phaseId)
        return;
    m_phaseId = id;
    // Another phase has other members, so the old picks are dropped and the next refresh that sees
    // tasks seeds again.
    m_seeded = false;
    m_selection.clear();
    refresh();
}

void PhaseTaskPicker::attach() {
    if (!m_complete || m_projectId.isEmpty())
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Phase task picker: no state container"));
        return;
    }
    // attach runs again when the project changes. Without this, the previous project's notifier
    // would keep calling refresh.
    if (m_notifier)
        m_notifier->disconnect(this);
    m_notifier = &container->read(scopesNotifierProvider, m_projectId);
    m_assigner = container->get(phaseAssignerProvider);
    m_writeBlock = container->get(projectWriteBlockProvider, m_projectId);
    connect(m_notifier, &ScopesNotifier::stateChanged, this, &PhaseTaskPicker::refresh);
    // The notifier may already hold state that it will not announce again, so the first rows are
    // built here.
    refresh();
}

QString PhaseTaskPicker::phaseName() const {
    if (!m_notifier)
        return {};
    for (const ScopePhase &phase : m_notifier->state().phases) {
        if (phase.id() == m_phaseId)
            return phase.name();
    }
    return {};
}

void PhaseTaskPicker::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    refresh();
}

QString PhaseTaskPicker::statusFilter() const { return enumName(m_filter); }

void PhaseTaskPicker::setStatusFilter(const QString &name) {
    const std::optional<PhaseTaskStatusFilter> filter = enumFromName<PhaseTaskStatusFilter>(name);
    // A name that matches no filter is ignored and the current filter stays.
    if (!filter || *filter == m_filter)
        return;
    m_filter = *filter;
    refresh();
}

void PhaseTaskPicker::setWithoutPhaseOnly(bool on) {
    if (on == m_withoutPhaseOnly)
        return;
    m_withoutPhaseOnly = on;
    refresh();
}

QString PhaseTaskPicker::saveLabel() const {
    const int n = selectedCount();
    if (n == 0)
        return QStringLiteral("Save with nothing in this phase");
    return QStringLiteral("Save ") + QString::number(n) + (n == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks"));
}

int PhaseTaskPicker::loadState() const { return m_notifier ? m_notifier->loadState() : LoadState::Loading; }

void PhaseTaskPicker::retry() {
    if (m_notifier)
        m_notifier->retry();
}

QString PhaseTaskPicker::emptyText() const {
    // The order of the tests picks the message: a project without tasks says so even while a query
    // is typed, and a query is named before the other filters are blamed.
    if (!m_notifier || m_notifier->state().tasks.isEmpty())
        return QStringLiteral("This project has no tasks yet.");
    if (!m_query.trimmed().isEmpty())
        return QStringLiteral("Nothing matches \"") + m_query + QStringLiteral("\".");
    return QStringLiteral("No tasks match these filters.");
}

// Recomputes everything from the notifier's state and the local fields. Both paths end in
// changed(), so setters need only store their value and call this.
void PhaseTaskPicker::refresh() {
    if (!m_notifier) {
        emit changed();
        return;
    }
    const ScopesState &state = m_notifier->state();
    // Listed as the task tree shows them: each task above its subtasks.
    const QList<RoadmapTask> tasks = roadmapTasksOf(TaskUsecases::flattenForDisplay(state.tasks));
    // The selection starts from the phase's tasks once, on the first tasks seen; later
    // deliveries never undo the user's picks.
    if (!m_seeded && !tasks.isEmpty() && !m_phaseId.isEmpty()) {
        m_seeded = true;
        m_selection = PhasePickerUsecases::initialSelection(m_phaseId, tasks);
    }
    const QList<PhaseRef> phases = state.phaseRefs();
    QList<KeyedListModel::Row> rows;
    for (const RoadmapTask &task : PhasePickerUsecases::candidates(m_query, m_filter, tasks, m_withoutPhaseOnly)) {
        const std::optional<QString> label = PhasePickerUsecases::currentPhaseLabel(phases, task);
        rows.append({task.id,
                     {task.id, task.title, task.key, task.isDone(), m_selection.contains(task.id),
                      label ? QVariant(*label) : QVariant(), task.scopePhaseId == m_phaseId}});
    }
    m_rows.setRows(rows);
    emit changed();
}

QVariantMap PhaseTaskPicker::toggle(const QString &taskId) {
    // Deselecting comes before the checks, so a pick can be undone even when the order rules would
    // now refuse it.
    if (m_selection.contains(taskId)) {
        m_selection.remove(taskId);
        refresh();
        return {{QStringLiteral("action"), QStringLiteral("deselect")}};
    }
    if (!m_notifier)
        return {{QStringLiteral("action"), QStringLiteral("deselect")}};
    // The checks look at where tasks sit now, not at picks still pending here.
    const ScopesState &state = m_notifier->state();
    const QList<PhaseRef> phases = state.phaseRefs();
    const QString name = phaseName();
    // Refusal is tested before confirmation, so the user is not asked to confirm a move that
    // cannot happen.
    if (const auto refusal = PhaseOrderUsecases::refusal(m_phaseId, phases, taskId, state.tasks)) {
        return {{QStringLiteral("action"), QStringLiteral("refuse")},
                {QStringLiteral("title"), QStringLiteral("Cannot go in ") + name},
                {QStringLiteral("message"), *refusal}};
    }
    const Task *task = taskById(state.tasks, taskId);
    // Only a task sitting in a different phase may need a confirmation. One without a phase, or
    // already in this one, goes straight to select().
    if (task && task->scopePhaseId() && *task->scopePhaseId() != m_phaseId) {
        if (const auto text = PhaseOrderUsecases::moveConfirmation(QList<Task>{*task}, phases)) {
            return {{QStringLiteral("action"), QStringLiteral("confirm")},
                    {QStringLiteral("title"), QStringLiteral("Move to ") + name + u'?'},
                    {QStringLiteral("message"), *text + QStringLiteral("\n\nIt changes phase when you save.")}};
        }
    }
    select(taskId);
    return {{QStringLiteral("action"), QStringLiteral("select")}};
}

// Applies the pick without running the checks of toggle(), since it is also the answer to a
// confirmation. Selecting twice changes nothing.
void PhaseTaskPicker::select(const QString &taskId) {
    if (m_selection.contains(taskId))
        return;
    m_selection.insert(taskId);
    refresh();
}

QCoro::Task<QStringList> PhaseTaskPicker::saveSelection() {
    QStringList refusals;
    if (!m_notifier || !m_assigner)
        co_return refusals;
    // Checked before any task is placed, so a blocked project gets one refusal text and no partial
    // save.
    if (m_writeBlock && m_writeBlock->blocked()) {
        refusals.append(m_writeBlock->toast());
        co_return refusals;
    }
    // The sheet can close, or its selection and phase can change, while a placement is awaited.
    // The loop therefore works on copies taken now and touches the picker again only through the
    // guarded pointer.
    QPointer<PhaseTaskPicker> self(this);
    const QString phaseId = m_phaseId;
    const QSet<QString> wanted = m_selection;
    const std::shared_ptr<PhaseAssigner> assigner = m_assigner;
    const QList<Task> tasks = m_notifier->state().tasks;
    m_saving = true;
    emit changed();
    for (const Task &task : tasks) {
        const bool inPhase = task.scopePhaseId() == phaseId;
        const bool isWanted = wanted.contains(task.id());
        // Equal flags mean the membership is already right. With A and B in the phase and B and C
        // wanted, A is placed in no phase, B is skipped and C is placed in this phase.
        if (inPhase == isWanted)
            continue;
        // One refused or failed task keeps its phase; the others still go.
        try {
            auto placed = assigner->assignPhase(task.id(), isWanted ? std::optional(phaseId) : std::nullopt);
            const std::optional<QString> refusal = co_await placed;
            if (refusal)
                refusals.append(*refusal);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Phase task picker: placing a task failed: ") +
                            AppLogger::describe(std::current_exception()));
            refusals.append(QStringLiteral("Could not move ") + task.key());
        }
    }
    if (self) {
        self->m_saving = false;
        emit self->changed();
    }
    co_return refusals;
}

void PhaseTaskPicker::save(const QJSValue &done) {
    // The lambda captures nothing and takes its values as parameters, which are kept in the
    // coroutine frame. Captures would die with the temporary lambda at the first suspension.
    [](QPointer<PhaseTaskPicker> self, QJSValue done) -> QCoro::Task<void> {
        QStringList refusals;
        try {
            auto saving = self->saveSelection();
            refusals = co_await saving;
        } catch (...) {
            AppLogger::warn(QStringLiteral("Phase task picker: saving failed: ") +
                            AppLogger::describe(std::current_exception()));
        }
        // The picker may be gone after the wait. Without it there is no engine to convert the
        // list, so the callback is not called.
        QQmlEngine *engine = self ? qmlEngine(self.data()) : nullptr;
        if (engine && done.isCallable())
            done.call({engine->toScriptValue(refusals)});
    }(this, done);
}

} // namespace tovrin
