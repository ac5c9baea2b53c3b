/*
 * Keeps the state of one project's task page and turns user actions into writes. Streams of tasks,
 * tags, links and phases bring in the stored data; a handler copies m_state, changes the copy and
 * hands it to setState, which updates the models and announces the change. Most writes go through
 * launch, which counts them as pending and turns a failure into an error sentence. Coroutines that
 * use the notifier after a wait hold a QPointer, because it may be destroyed meanwhile.
 */
#include "features/tasks/presentation/task_tree_notifier.h"

#include "core/utils/app_logger.h"
#include "features/tasks/domain/tag_usecases.h"
#include "features/tasks/domain/task_usecases.h"
#include "features/tasks/presentation/task_reminder_usecases.h"

#include <QColor>
#include <QVariantMap>

#include <algorithm>
#include <exception>
#include <utility>

namespace tovrin {
namespace {

// The set is taken by value, so the caller's own set stays as it was until the result is assigned.
// Removal reports whether the value was there, which decides between taking it out and putting it
// in.
template <class T>
QSet<T> toggled(QSet<T> set, const T &value) {
    if (!set.remove(value))
        set.insert(value);
    return set;
}

} // namespace

TaskTreeNotifier::TaskTreeNotifier(QString projectId, Dependencies dependencies, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_deps(std::move(dependencies)),
      m_writeBlock(m_deps.writeBlock) {
    // The saved view goes into the state before the streams are watched, so the first rows are
    // already built with the right tasks collapsed.
    const TaskViewPreferences preferences = m_deps.preferences->load(m_projectId);
    m_state.collapsedTaskIds = preferences.collapsedTaskIds;
    m_state.savedScrollOffset = preferences.scrollOffset;
    connect(m_writeBlock.get(), &ProjectWriteBlock::changed, this, &TaskTreeNotifier::writableChanged);

    // Connected before the watch calls below, so a load that changes while it is being set up is
    // still announced. m_load covers tasks, tags and links; phases have only their own load and
    // their own retry.
    for (StreamsLoad *load : {&m_load, &m_tagsLoad, &m_tasksLoad, &m_phasesLoad})
        connect(load, &StreamsLoad::changed, this, [this] { emit stateChanged(); });
    watchTasks();
    watchTagsAndLinks();
    watchPhases();
}

void TaskTreeNotifier::retryPhases() {
    if (m_phasesLoad.value() == LoadState::Failed)
        watchPhases();
}

void TaskTreeNotifier::watchPhases() {
    // The composer and the filter bar follow the roadmap while the page is open.
    m_phaseStream = m_deps.phases->watchPhases(m_projectId);
    m_phaseStream->onValue(this, [this](const QList<PhaseRef> &phases) {
        // Must be stored first: dropIllegalComposerPhase checks the chosen phase against m_phases.
        // The rows do not read that list, so they are not rebuilt.
        m_phases = phases;
        TaskTreeState next = m_state;
        dropIllegalComposerPhase(next);
        setState(std::move(next), false);
        if (!std::exchange(m_phasesArrived, true))
            emit busyChanged();
    });
    // A failure counts as the first answer too, so the wait for phases ends either way. The
    // exchange lets busyChanged out only for the first answer, whichever handler gets it.
    connect(m_phaseStream.get(), &db::QueryStreamBase::failed, this, [this] {
        // Logged by the stream; the last phases stay.
        if (!std::exchange(m_phasesArrived, true))
            emit busyChanged();
    });
    m_phasesLoad.watch(m_phaseStream.get());
}

void TaskTreeNotifier::watchTagsAndLinks() {
    m_tagStream = m_deps.tasks->watchTags(m_projectId);
    m_tagStream->onValue(this, [this](const QList<TaskTag> &tags) {
        TaskTreeState next = m_state;
        next.tags = TagUsecases::sorted(tags);
        QSet<QString> ids;
        for (const TaskTag &tag : next.tags)
            ids.insert(tag.id());
        // A deleted tag leaves the filter, or it would go on filtering with no tag left to switch
        // it off. A filter of a and b with tags a and c left becomes just a.
        next.tagFilter.intersect(ids);
        setState(std::move(next));
        // Only a list that first arrives empty asks for them: one that empties later was emptied
        // on purpose, or its project left this device and nothing can be added to it.
        if (!std::exchange(m_starterTagsRequested, true) && tags.isEmpty())
            launch(createStarterTags(), QStringLiteral("starter tags"));
    });
    m_load.watch(m_tagStream.get());
    m_tagsLoad.watch(m_tagStream.get());

    m_linkStream = m_deps.tasks->watchTaskTags(m_projectId);
    m_linkStream->onValue(this, [this](const TaskTagLinks &links) {
        TaskTreeState next = m_state;
        next.tagIdsByTask = links;
        // Intents the links now show are done.
        for (auto task = m_tagIntents.begin(); task != m_tagIntents.end();) {
            // Erasing returns the next entry, so the loop steps on by itself only when it keeps
            // one. With intents a = true and b = false and stored links a and b, a is done and
            // erased while b still waits for its removal to show.
            for (auto tag = task->begin(); tag != task->end();)
                tag = links.value(task.key()).contains(tag.key()) == tag.value() ? task->erase(tag) : std::next(tag);
            task = task->isEmpty() ? m_tagIntents.erase(task) : std::next(task);
        }
        setState(std::move(next));
    });
    // A failed read shows as the list's error state; its database text goes to the log only.
    m_load.watch(m_linkStream.get());
    m_tagsLoad.watch(m_linkStream.get());
}

TaskTreeNotifier::~TaskTreeNotifier() = default;

void TaskTreeNotifier::watchTasks() {
    m_taskStream = m_deps.tasks->watchByProject(m_projectId);
    m_taskStream->onValue(this, [this](const QList<Task> &tasks) {
        TaskTreeState next = m_state;
        next.status = tasks.isEmpty() ? ViewStatus::empty : ViewStatus::ready;
        // Has to run while m_state still holds the previous list, because displayOrder may patch
        // that list instead of ordering again.
        next.tasks = displayOrder(tasks);
        // Needs the new tasks in next and the old ones in m_state: the deleted parent's ancestors
        // can only be found in the old list.
        followDeletedComposerParent(next);
        // While toggles run, a reopening id stays only if its last requested status is open. An id
        // with no recorded request falls back to true, meaning done, and is dropped.
        if (m_toggling) {
            // A reopening still queued behind a completion: the row stays until it is through.
            next.reopeningTaskIds.removeIf([this](const QString &id) { return m_doneAfterToggles.value(id, true); });
        } else {
            // With no toggle running, the delivered statuses are taken as they are, so the marks
            // and the expected statuses can go.
            next.reopeningTaskIds.clear();
            m_doneAfterToggles.clear();
        }
        next.error.reset();
        setState(std::move(next));
    });
    // Only the status changes: the tasks from the last good delivery stay in the state and the
    // rows are left alone.
    connect(m_taskStream.get(), &db::QueryStreamBase::failed, this, [this] {
        TaskTreeState next = m_state;
        next.status = ViewStatus::error;
        setState(std::move(next), false);
    });
    m_load.watch(m_taskStream.get());
    m_tasksLoad.watch(m_taskStream.get());
}

void TaskTreeNotifier::retry() {
    if (m_load.value() != LoadState::Failed)
        return;
    // Only a failed task read sets the error status. When tags or links failed instead, the status
    // stays as it is and the tasks remain on show.
    TaskTreeState next = m_state;
    if (next.status == ViewStatus::error)
        next.status = ViewStatus::loading;
    setState(std::move(next), false);
    // Cleared before the new streams are added, so the load no longer counts the failed ones.
    m_load.clear();
    watchTasks();
    watchTagsAndLinks();
}

// Pass rowsChanged as false only when nothing that rowsOf reads has changed, such as tasks, tags,
// links, filters, collapsed or leaving ids; otherwise the view keeps old rows. The composer lists
// are rebuilt on each call because their items carry the selection.
void TaskTreeNotifier::setState(TaskTreeState next, bool rowsChanged) {
    // Assigned before the models are filled, because the row and composer builders read m_state.
    // The signal comes last, so its listeners find the models in step with the state.
    m_state = std::move(next);
    if (rowsChanged)
        refreshRows();
    m_composerPhases.setRows(KeyedListModel::itemRows(composerPhaseItems(), QStringLiteral("id")));
    m_composerTags.setRows(KeyedListModel::itemRows(composerTagItems(), QStringLiteral("id")));
    emit stateChanged();
}

void TaskTreeNotifier::refreshRows() { m_rows.apply(rowsOf(m_state)); }

// Returns the delivered tasks in the order they are listed. m_delivered is the previous delivery
// in its own order, and m_displayAt gives each id its index in m_state.tasks. With b, a delivered
// and a, b displayed, a new title on b at delivered index 0 is written to display index 1.
QList<Task> TaskTreeNotifier::displayOrder(const QList<Task> &delivered) {
    // Most deliveries change a task's status, title or reminder: the tasks keep their places, so
    // the changed ones are put into the last order instead of ordering thousands again.
    bool samePlaces = !m_displayAt.isEmpty() && delivered.size() == m_delivered.size() &&
                      m_state.tasks.size() == m_delivered.size();
    QList<qsizetype> changed;
    for (qsizetype i = 0; samePlaces && i < delivered.size(); ++i) {
        const Task &now = delivered[i];
        const Task &before = m_delivered[i];
        if (now.sharesFields(before))
            continue;
        // These fields are taken to decide a task's place. A difference in one of them, or another
        // id at this index, ends the scan and leads to a full ordering.
        if (now.id() != before.id() || now.parentId() != before.parentId() || now.sortOrder() != before.sortOrder() ||
            now.createdAt() != before.createdAt())
            samePlaces = false;
        else
            changed.append(i);
    }
    QList<Task> ordered;
    if (samePlaces) {
        ordered = m_state.tasks;
        for (const qsizetype i : changed)
            ordered[m_displayAt.value(delivered[i].id())] = delivered[i];
    } else {
        ordered = TaskUsecases::flattenForDisplay(delivered);
        m_displayAt.clear();
        m_displayAt.reserve(ordered.size());
        for (qsizetype i = 0; i < ordered.size(); ++i)
            m_displayAt.insert(ordered[i].id(), i);
    }
    // Kept after both branches, so the next delivery is compared with this one and not with an
    // older list.
    m_delivered = delivered;
    return ordered;
}

QList<TaskRowData> TaskTreeNotifier::rowsOf(const TaskTreeState &state) {
    const QList<Task> visible = state.visible();
    // Gathered from all tasks and not just the visible ones, so a parent whose children are
    // collapsed or filtered out still counts as having children.
    QSet<QString> parents;
    for (const Task &task : state.tasks)
        if (task.parentId())
            parents.insert(*task.parentId());
    QList<TaskRowData> rows;
    rows.reserve(visible.size());
    for (const Task &task : visible) {
        TaskRowData row;
        row.id = task.id();
        row.title = task.title();
        row.key = task.key();
        row.depth = int(task.depth());
        row.done = task.isDone();
        row.hasParent = task.parentId().has_value();
        row.unphased = !task.scopePhaseId().has_value();
        row.hasChildren = parents.contains(task.id());
        row.expanded = state.isExpanded(task.id());
        row.leaving = state.isLeaving(task.id());
        if (task.remindAt() && !task.isDone()) {
            row.reminderLabel = TaskReminderUsecases::label(*task.remindAt(), state.now);
            row.reminderPast = TaskReminderUsecases::isPast(*task.remindAt(), state.now);
        }
        // Tasks without links skip the tag lookup and keep an empty list.
        if (state.tagIdsByTask.contains(task.id())) {
            for (const TaskTag &tag : state.tagsFor(task.id()))
                row.tags.append(QVariantMap{{QStringLiteral("id"), tag.id()},
                                            {QStringLiteral("name"), tag.name()},
                                            {QStringLiteral("color"), QColor::fromRgba(tag.colorValue())}});
        }
        rows.append(std::move(row));
    }
    return rows;
}

void TaskTreeNotifier::setError(const QString &sentence) {
    TaskTreeState next = m_state;
    next.error = sentence;
    setState(std::move(next), false);
}

// Returns true when writing is blocked, after putting the block's message into the state. A caller
// must then stop without writing.
bool TaskTreeNotifier::refusedByWriteBlock() {
    if (const auto &block = m_writeBlock->value()) {
        setError(block->toast);
        return true;
    }
    return false;
}

// QCoro starts a coroutine at once and lets it finish after its Task is dropped, so nothing needs
// to hold the result. The work has therefore already run up to its first wait when it arrives
// here.
void TaskTreeNotifier::launch(QCoro::Task<> work, QString what) { track(std::move(work), std::move(what)); }

QCoro::Task<> TaskTreeNotifier::track(QCoro::Task<> work, QString what) {
    QPointer<TaskTreeNotifier> self(this);
    // Only the first and the last of overlapping writes announce a change. With two at once the
    // count goes 1, 2, 1, 0, and the signal is sent at the first 1 and at 0.
    if (++m_pending == 1)
        emit busyChanged();
    try {
        co_await work;
    } catch (const TaskRefusal &refusal) {
        // A refusal carries a sentence meant for the user, so it is shown as it is. Other failures
        // show a general sentence and leave their details to the log.
        if (self)
            self->setError(refusal.sentence());
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Task tree: %1 failed: %2").arg(what, QString::fromUtf8(e.what())));
        if (self)
            self->setError(kFailed);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Task tree: %1 failed").arg(what));
        if (self)
            self->setError(kFailed);
    }
    // The count belongs to the notifier, so there is nothing to lower once it is gone.
    if (self && --self->m_pending == 0)
        emit self->busyChanged();
}

// Writes the collapsed ids and the scroll offset from m_state, so call it after setState. It does
// not go through launch, so saving the view never counts as busy.
void TaskTreeNotifier::savePreferences() {
    TaskViewPreferences preferences{m_state.collapsedTaskIds, m_state.savedScrollOffset};
    QPointer<TaskTreeNotifier> self(this);
    // Everything is a parameter and nothing is captured: a coroutine's parameters are moved or
    // copied into its frame, while captures would end with the lambda object, before the write
    // does.
    auto save = [](std::shared_ptr<TaskViewPreferencesService> service, QString projectId,
                   TaskViewPreferences preferences, QPointer<TaskTreeNotifier> self) -> QCoro::Task<> {
        try {
            auto write = service->save(projectId, preferences);
            co_await write;
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("Task tree: the view could not be saved: ") + QString::fromUtf8(e.what()));
            if (self)
                self->setError(QString::fromUtf8(e.what()));
        }
    };
    save(m_deps.preferences, m_projectId, std::move(preferences), self);
}

QList<PhaseRef> TaskTreeNotifier::selectablePhases() const {
    QList<PhaseRef> open;
    for (const PhaseRef &phase : m_phases)
        if (phase.isOpen())
            open.append(phase);
    return open;
}

QList<PhaseRef> TaskTreeNotifier::composerPhases() const {
    std::optional<Task> parent;
    // At the top level, or when the parent is no longer listed, no parent is passed on.
    if (m_state.composingUnder)
        parent = m_state.taskById(*m_state.composingUnder);
    return PhaseOrderUsecases::allowedUnder(parent, selectablePhases());
}

// Works on the state being built and not on m_state, so a caller can change the composer's parent
// and check the phase before anything is shown. Call it after composingUnder and the tasks in that
// state are final.
void TaskTreeNotifier::dropIllegalComposerPhase(TaskTreeState &state) const {
    if (!state.composerPhaseId)
        return;
    std::optional<Task> parent;
    if (state.composingUnder)
        parent = state.taskById(*state.composingUnder);
    for (const PhaseRef &phase : PhaseOrderUsecases::allowedUnder(parent, selectablePhases()))
        if (phase.id == *state.composerPhaseId)
            return;
    state.composerPhaseId.reset();
}


void TaskTreeNotifier::addTask(const QString &title, const QString &parentId) {
    if (refusedByWriteBlock())
        return;
    // Checked before launch, so a bad title starts no work and never shows as busy.
    if (const auto message = TaskUsecases::validateTitle(title)) {
        setError(*message);
        return;
    }
    // An empty id from the caller means the top level, which the service expects as no parent at
    // all.
    launch(addTaskWork(title, parentId.isEmpty() ? std::nullopt : std::optional<QString>(parentId)),
           QStringLiteral("adding a task"));
}

QCoro::Task<> TaskTreeNotifier::addTaskWork(QString title, std::optional<QString> parentId) {
    QPointer<TaskTreeNotifier> self(this);
    // The phase and the tags are read before the first wait, because the user may change the
    // composer while the task is being saved. A phase chosen in the composer wins over the phase
    // filter.
    const std::optional<QString> phase = m_state.composerPhaseId ? m_state.composerPhaseId : m_state.phaseFilter;
    const QSet<QString> tagIds = m_state.composerTagIds;
    const std::optional<Task> parent = parentId ? m_state.taskById(*parentId) : std::nullopt;
    if (parentId && !parent) {
        setError(kTaskGone);
        co_return;
    }
    std::optional<Task> created;
    // C++ allows no co_await inside a catch handler, so the failure is noted here and looked into
    // after the block. Refusals are thrown on, for track to show their own sentence.
    bool failed = false;
    try {
        auto create = m_deps.tasks->create(parentId, m_projectId, phase, title);
        created = co_await create;
    } catch (const TaskRefusal &) {
        throw;
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed) {
        // Reserving a number fails once the project is gone; anything else is a real failure.
        auto readKey = m_deps.tasks->repository()->findProjectKey(m_projectId);
        const bool projectThere = (co_await readKey).has_value();
        // Thrown to track, which logs it and shows the general failure sentence.
        if (projectThere)
            throw std::runtime_error("the task could not be created");
        created.reset();
        parentId.reset();
    }
    if (!self)
        co_return;
    // If failed is still set here, the project key was not found. Without a failure, a parent that
    // may take children rules out the nesting limit, which leaves the missing project as the
    // reason.
    if (!created) {
        // Nothing comes back both at the nesting limit and when the project is gone.
        setError(failed || TaskUsecases::canCreateUnder(parent) ? kProjectGone : kTooDeep);
        co_return;
    }
    if (!tagIds.isEmpty()) {
        // Tags can only be linked once the task has an id, so they take a second write.
        auto tag = m_deps.tasks->setTaskTags(created->id(), tagIds);
        co_await tag;
        if (!self)
            co_return;
    }
    // Copied only after the last wait. A copy taken earlier would overwrite what the streams
    // delivered in between. The new row itself comes with the task stream, so no rows are rebuilt
    // here.
    TaskTreeState next = m_state;
    next.scrollTargetTaskId = created->id();
    next.composerTagIds.clear();
    next.composerPhaseId.reset();
    setState(std::move(next), false);
}

void TaskTreeNotifier::toggleDone(const QString &taskId) {
    if (refusedByWriteBlock())
        return;
    const std::optional<Task> task = m_state.taskById(taskId);
    // Toggles still on their way count: a second quick click reopens what the first completes.
    const bool doneNow = task && m_doneAfterToggles.value(taskId, task->isDone());
    TaskTreeState next = m_state;
    if (task && !doneNow) {
        // With done tasks hidden, a completed row would vanish at once. The leaving mark keeps it
        // and its visible descendants listed until finishLeaving is called for them.
        if (!m_state.showDone) {
            next.leavingTaskIds.insert(taskId);
            QSet<QString> visibleIds;
            for (const Task &row : m_state.visible())
                visibleIds.insert(row.id());
            for (const Task &descendant : TaskUsecases::descendantsOf(*task, m_state.tasks))
                if (visibleIds.contains(descendant.id()))
                    next.leavingTaskIds.insert(descendant.id());
        }
    } else if (next.leavingTaskIds.remove(taskId) && task) {
        // The completion is undone while the row is still leaving. The stored status may yet turn
        // to done before it turns back, so this mark keeps the row listed meanwhile.
        next.reopeningTaskIds.insert(taskId);
    }
    // The same rows stay visible (a leaving or reopening task is shown either way); only their
    // leaving flags change, so the rows are patched instead of rebuilt.
    m_state = std::move(next);
    m_rows.updateLeaving([this](const QString &id) { return m_state.isLeaving(id); });
    emit stateChanged();
    if (!task) {
        setError(kTaskGone);
        return;
    }
    // Records the status expected once the queue is through. For an open task the first click
    // stores true; a second click reads that true, stores false and queues another toggle.
    m_doneAfterToggles.insert(taskId, !doneNow);
    // The name is read at the click, so a toggle that waits in the queue still carries whoever was
    // acting then. A queue already running picks the entry up by itself.
    m_toggles.emplace_back(taskId, m_deps.actor->currentActorName());
    if (!m_toggling)
        launch(runToggles(), QStringLiteral("completing a task"));
}

QCoro::Task<> TaskTreeNotifier::runToggles() {
    // The service reads the task's status at its write: toggles sent side by side would both
    // read the same status and both complete it.
    QPointer<TaskTreeNotifier> self(this);
    const std::shared_ptr<TaskService> tasks = m_deps.tasks;
    // Set before the first wait, and the coroutine starts at once, so a click that follows finds
    // it set and does not start a second runner.
    m_toggling = true;
    while (self && !m_toggles.empty()) {
        // Copied out before the pop, which destroys the queue's own entry.
        const auto [taskId, closer] = m_toggles.front();
        m_toggles.pop_front();
        try {
            auto toggle = tasks->toggleDone(taskId, closer);
            co_await toggle;
        } catch (...) {
            // Later toggles were queued on the expectation that this one succeeds, so they are
            // dropped with it, and the expected statuses too. The exception goes on to track.
            if (self) {
                m_toggling = false;
                m_toggles.clear();
                m_doneAfterToggles.clear();
            }
            throw;
        }
    }
    // The expected statuses stay until the next task delivery clears them, so a click before that
    // delivery still counts from the requested status and not from the old one.
    if (self)
        m_toggling = false;
}

void TaskTreeNotifier::nestUnder(const QString &taskId, const QString &newParentId) {
    if (refusedByWriteBlock())
        return;
    launch(nestUnderWork(taskId, newParentId), QStringLiteral("moving a task"));
}

QCoro::Task<> TaskTreeNotifier::nestUnderWork(QString taskId, QString newParentId) {
    QPointer<TaskTreeNotifier> self(this);
    // Copied before the wait, because the refusal sentence needs the key even if the task has left
    // the state by then.
    const std::optional<Task> task = m_state.taskById(taskId);
    if (!task || !m_state.taskById(newParentId)) {
        setError(kTaskGone);
        co_return;
    }
    auto move = m_deps.tasks->move(taskId, newParentId);
    const bool moved = co_await move;
    // A false result does not say why, so both tasks are looked up in the repository, which can
    // already know of a deletion that the state has not yet shown.
    if (!self || moved)
        co_return;
    // A task deleted meanwhile (by sync) is not a refused move.
    auto readTask = m_deps.tasks->repository()->findById(taskId);
    const bool taskThere = (co_await readTask).has_value();
    auto readParent = m_deps.tasks->repository()->findById(newParentId);
    const bool parentThere = (co_await readParent).has_value();
    if (!self)
        co_return;
    if (!taskThere || !parentThere)
        setError(kTaskGone);
    else
        setError(task->key() + QStringLiteral(" cannot move there \u2014 it would nest inside itself or go past ") +
                 QString::number(kMaxDepth) + QStringLiteral(" levels."));
}

void TaskTreeNotifier::moveToRoot(const QString &taskId) {
    if (refusedByWriteBlock())
        return;
    // The service and the id are parameters, so the move needs nothing from the notifier once it
    // has started.
    auto work = [](std::shared_ptr<TaskService> tasks, QString id) -> QCoro::Task<> {
        auto move = tasks->move(id, std::nullopt);
        co_await move;
    };
    launch(work(m_deps.tasks, taskId), QStringLiteral("moving a task"));
}

void TaskTreeNotifier::rename(const QString &taskId, const QString &title) {
    if (refusedByWriteBlock())
        return;
    if (!contains(taskId)) {
        setError(kTaskGone);
        return;
    }
    // The service checks the title too; checked here first so nothing is sent for a bad one.
    if (const auto message = TaskUsecases::validateTitle(title)) {
        setError(*message);
        return;
    }
    launch(m_deps.tasks->rename(taskId, title), QStringLiteral("renaming a task"));
}

void TaskTreeNotifier::setNotes(const QString &taskId, const std::optional<QString> &notes) {
    if (refusedByWriteBlock())
        return;
    launch(m_deps.tasks->setNotes(taskId, notes), QStringLiteral("saving notes"));
}

// The caller waits for the outcome, so this does not go through launch: it catches its own
// failures and does not count as busy.
QCoro::Task<ReminderOutcome> TaskTreeNotifier::setReminder(QString taskId, std::optional<QDateTime> remindAt) {
    if (refusedByWriteBlock())
        co_return ReminderOutcome::refused;
    QPointer<TaskTreeNotifier> self(this);
    // Copied before the save, so the permission can still be asked for if the notifier is gone by
    // then.
    const ReminderPermissionRequest ask = m_deps.reminderPermission;
    try {
        auto save = m_deps.tasks->setReminder(taskId, remindAt);
        co_await save;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Saving a reminder failed: ") + AppLogger::describe(std::current_exception()));
        if (self)
            self->setError(kFailed);
        co_return ReminderOutcome::refused;
    }
    // Removing a reminder needs no notifications, and without a request function there is nothing
    // to ask.
    if (!remindAt || !ask)
        co_return ReminderOutcome::saved;
    // Stays false when the request throws, so the caller learns that the reminder is stored but
    // may not notify.
    bool granted = false;
    try {
        auto request = ask();
        granted = co_await request;
    } catch (...) {
        // The reminder is stored; only the notification side failed.
        AppLogger::warn(QStringLiteral("Reminder sync failed: ") + AppLogger::describe(std::current_exception()));
    }
    co_return granted ? ReminderOutcome::saved : ReminderOutcome::savedWithoutNotifications;
}

void TaskTreeNotifier::deleteTask(const QString &taskId) {
    if (refusedByWriteBlock())
        return;
    launch(m_deps.tasks->deleteTask(taskId), QStringLiteral("deleting a task"));
}

// Returns the refusal sentence, or nothing once the write has been started; a later failure of
// that write shows only as the state's error. When writing is blocked, the sentence is the one
// refusedByWriteBlock has just put into the state.
std::optional<QString> TaskTreeNotifier::assignToPhase(const QString &taskId, const std::optional<QString> &phaseId) {
    if (refusedByWriteBlock())
        return m_state.error;
    if (auto refusal = PhaseOrderUsecases::refusal(phaseId, m_phases, taskId, m_state.tasks)) {
        setError(*refusal);
        return refusal;
    }
    launch(m_deps.tasks->assignToPhase(taskId, phaseId), QStringLiteral("placing a task in a phase"));
    return std::nullopt;
}

void TaskTreeNotifier::toggleTaskTag(const QString &taskId, const QString &tagId) {
    if (refusedByWriteBlock())
        return;
    // A second tap before the first write shows toggles what the first one asked for.
    const QHash<QString, bool> pending = m_tagIntents.value(taskId);
    // For a task without the tag, the first tap asks for true. A second tap before the links
    // arrive finds that true and asks for false, where the stored links alone would make it ask
    // for true again.
    const bool linked = pending.contains(tagId) ? pending.value(tagId)
                                                : m_state.tagIdsByTask.value(taskId).contains(tagId);
    // Recorded before the work is created, because the work starts at once and has to find the
    // entry if the write fails.
    m_tagIntents[taskId][tagId] = !linked;
    auto work = [](QPointer<TaskTreeNotifier> self, std::shared_ptr<TaskService> tasks, QString taskId, QString tagId,
                   bool linked) -> QCoro::Task<> {
        try {
            auto write = tasks->setTaskTag(taskId, tagId, linked);
            co_await write;
        } catch (...) {
            // A refused write leaves the chip as stored.
            if (self)
                self->m_tagIntents[taskId].remove(tagId);
            throw;
        }
    };
    launch(work(this, m_deps.tasks, taskId, tagId, !linked), QStringLiteral("tagging a task"));
}

// Returns no tag when refused or failed, with the reason already set as the state's error. The
// caller waits for the result, so this does not go through launch.
QCoro::Task<std::optional<TaskTag>> TaskTreeNotifier::createTag(QString name) {
    if (refusedByWriteBlock())
        co_return std::nullopt;
    QSet<QString> taken;
    for (const TaskTag &tag : m_state.tags)
        taken.insert(tag.name());
    if (const auto message = TagUsecases::validate(name, taken)) {
        setError(*message);
        co_return std::nullopt;
    }
    QPointer<TaskTreeNotifier> self(this);
    try {
        // The colour follows from how many tags the project has at this moment.
        auto create = m_deps.tasks->createTag(TagUsecases::colorForNewTag(m_state.tags.size()), name, m_projectId);
        co_return co_await create;
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Task tree: creating a tag failed: ") + QString::fromUtf8(e.what()));
        if (self)
            self->setError(kFailed);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> TaskTreeNotifier::renameTag(TaskTag tag, QString name) {
    if (refusedByWriteBlock())
        co_return false;
    QSet<QString> taken;
    // The tag's own name is left out, so saving it unchanged does not clash with itself.
    for (const TaskTag &other : m_state.tags)
        if (other.id() != tag.id())
            taken.insert(other.name());
    if (const auto message = TagUsecases::validate(name, taken)) {
        setError(*message);
        co_return false;
    }
    QPointer<TaskTreeNotifier> self(this);
    try {
        auto rename = m_deps.tasks->renameTag(tag, name);
        co_return co_await rename;
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Task tree: renaming a tag failed: ") + QString::fromUtf8(e.what()));
        if (self)
            self->setError(kFailed);
    }
    co_return false;
}

void TaskTreeNotifier::deleteTag(const QString &tagId) {
    if (refusedByWriteBlock())
        return;
    launch(m_deps.tasks->deleteTag(tagId), QStringLiteral("deleting a tag"));
}

void TaskTreeNotifier::reorderTags(int oldIndex, int newIndex) {
    if (refusedByWriteBlock())
        return;
    if (oldIndex < 0 || oldIndex >= m_state.tags.size())
        return;
    QList<TaskTag> tags = m_state.tags;
    const TaskTag moved = tags.takeAt(oldIndex);
    // The new index counts positions after the tag has been taken out. Moving a from 0 to 2 in a,
    // b, c leaves b, c and then gives b, c, a. An index past the end is clamped, while a bad old
    // index is ignored above.
    tags.insert(std::clamp<qsizetype>(newIndex, 0, tags.size()), moved);
    QStringList ids;
    for (const TaskTag &tag : tags)
        ids.append(tag.id());
    launch(m_deps.tasks->reorderTags(ids), QStringLiteral("reordering tags"));
}

QCoro::Task<> TaskTreeNotifier::createStarterTags() {
    // A viewer of a shared project cannot add them; that is no news to show.
    if (m_writeBlock->blocked())
        co_return;
    QPointer<TaskTreeNotifier> self(this);
    const QList<StarterTaskTag> &starters = TagUsecases::starterTags();
    for (const StarterTaskTag &starter : starters) {
        // Checked before each tag because the page may close during a wait. Tags created by then
        // stay, and the rest are not added.
        if (!self)
            co_return;
        auto create = m_deps.tasks->createTag(starter.colorValue, starter.name, m_projectId);
        co_await create;
    }
}


void TaskTreeNotifier::finishLeaving(const QString &taskId) {
    // A completion undone meanwhile has already lost its mark, so a late call changes nothing.
    if (!m_state.leavingTaskIds.contains(taskId))
        return;
    TaskTreeState next = m_state;
    next.leavingTaskIds.remove(taskId);
    setState(std::move(next));
}

void TaskTreeNotifier::toggleExpanded(const QString &taskId) {
    // Only a task with children can be collapsed, so no other id is added to the saved set here.
    if (!m_state.hasChildren(taskId))
        return;
    TaskTreeState next = m_state;
    next.collapsedTaskIds = toggled(next.collapsedTaskIds, taskId);
    setState(std::move(next));
    savePreferences();
}

void TaskTreeNotifier::toggleComposerUnder(const QString &taskId) {
    const std::optional<Task> task = m_state.taskById(taskId);
    if (!task) {
        setError(kTaskGone);
        return;
    }
    TaskTreeState next = m_state;
    // Choosing the same task again closes its composer. This comes before the write check, so it
    // still works once writing is blocked.
    if (m_state.composingUnder == taskId) {
        next.composingUnder.reset();
        setState(std::move(next), false);
        return;
    }
    // A viewer has no composer to add with: say why instead of choosing a parent nothing shows.
    if (refusedByWriteBlock())
        return;
    // A child would sit one level below this task, so a task at kMaxDepth itself is refused while
    // one a level higher still passes.
    if (task->depth() + 1 > kMaxDepth) {
        setError(task->key() + QStringLiteral(" is already at the maximum nesting depth of ") +
                 QString::number(kMaxDepth) + QStringLiteral("."));
        return;
    }
    next.composingUnder = taskId;
    // True only if the task was collapsed. Its children then come into view and the rows must be
    // rebuilt; otherwise they stay as they are.
    const bool expanded = next.collapsedTaskIds.remove(taskId);
    dropIllegalComposerPhase(next);
    setState(std::move(next), expanded);
    savePreferences();
}

void TaskTreeNotifier::followDeletedComposerParent(TaskTreeState &next) const {
    if (!next.composingUnder || next.taskById(*next.composingUnder))
        return;
    // The task being composed under went away (deleted here or by another device): what is typed
    // next goes under its nearest ancestor still here, or to the top level, instead of being refused.
    std::optional<QString> ancestor = *next.composingUnder;
    // Walks up through the old state, since the new one no longer knows the deleted tasks. If c
    // was under b and b under a, and both b and c are gone, the walk goes from c to b to a and
    // stops there. It ends at the top level when no ancestor is left.
    while (ancestor && !next.taskById(*ancestor)) {
        const std::optional<Task> gone = m_state.taskById(*ancestor);
        ancestor = gone ? gone->parentId() : std::nullopt;
    }
    next.composingUnder = ancestor;
    // The ancestor is expanded so that what is added under it can be seen. The caller rebuilds the
    // rows afterwards.
    if (ancestor)
        next.collapsedTaskIds.remove(*ancestor);
    dropIllegalComposerPhase(next);
}

void TaskTreeNotifier::composeUnder() {
    TaskTreeState next = m_state;
    next.composingUnder.reset();
    // The phases allowed at the top level can differ from those allowed under the old parent, so
    // the choice is checked again.
    dropIllegalComposerPhase(next);
    setState(std::move(next), false);
}

void TaskTreeNotifier::toggleComposerPhase(const QString &phaseId) {
    TaskTreeState next = m_state;
    // An unset choice never equals an id, so the first tap selects and a second tap on the same
    // phase clears it.
    if (next.composerPhaseId == phaseId)
        next.composerPhaseId.reset();
    else
        next.composerPhaseId = phaseId;
    setState(std::move(next), false);
}

void TaskTreeNotifier::toggleComposerTag(const QString &tagId) {
    TaskTreeState next = m_state;
    next.composerTagIds = toggled(next.composerTagIds, tagId);
    setState(std::move(next), false);
}

void TaskTreeNotifier::clearComposerTags() {
    if (m_state.composerTagIds.isEmpty() && !m_state.composerPhaseId)
        return;
    TaskTreeState next = m_state;
    next.composerTagIds.clear();
    next.composerPhaseId.reset();
    setState(std::move(next), false);
}

void TaskTreeNotifier::toggleTagFilter(const QString &tagId) {
    TaskTreeState next = m_state;
    next.tagFilter = toggled(next.tagFilter, tagId);
    setState(std::move(next));
}

void TaskTreeNotifier::clearTagFilter() {
    TaskTreeState next = m_state;
    next.tagFilter.clear();
    setState(std::move(next));
}

void TaskTreeNotifier::toggleShowDone() {
    TaskTreeState next = m_state;
    next.showDone = !next.showDone;
    // Both marks only bridge the time until a changed row settles under the old setting, so they
    // are dropped when the setting flips.
    next.leavingTaskIds.clear();
    next.reopeningTaskIds.clear();
    setState(std::move(next));
}

void TaskTreeNotifier::setPhaseFilter(const std::optional<QString> &phaseId) {
    TaskTreeState next = m_state;
    // Choosing the phase already filtered by clears the filter, just as passing none does.
    if (phaseId && phaseId != m_state.phaseFilter)
        next.phaseFilter = phaseId;
    else
        next.phaseFilter.reset();
    // The phase filter and the unfiled filter exclude each other: this method switches the other
    // one off, and toggleUnfiledFilter does the same in return.
    next.unfiledOnly = false;
    next.composingUnder.reset();
    setState(std::move(next));
}

void TaskTreeNotifier::toggleUnfiledFilter() {
    TaskTreeState next = m_state;
    next.phaseFilter.reset();
    next.unfiledOnly = !next.unfiledOnly;
    next.composingUnder.reset();
    setState(std::move(next));
}

void TaskTreeNotifier::beginDragging(const QString &taskId) {
    TaskTreeState next = m_state;
    next.draggingTaskId = taskId;
    setState(std::move(next), false);
}

void TaskTreeNotifier::endDragging() {
    if (!m_state.draggingTaskId)
        return;
    TaskTreeState next = m_state;
    next.draggingTaskId.reset();
    setState(std::move(next), false);
}

void TaskTreeNotifier::rememberScrollOffset(double offset) {
    // An offset below zero, as when the list is pulled past its top, is kept as 0.
    const double clamped = std::max(0.0, offset);
    // Small movements are skipped because each accepted one writes the preferences. With 100
    // saved, 100.4 is ignored and 100.6 is stored.
    if (std::abs(clamped - m_state.savedScrollOffset) < 0.5)
        return;
    TaskTreeState next = m_state;
    next.savedScrollOffset = clamped;
    setState(std::move(next), false);
    savePreferences();
}

void TaskTreeNotifier::clearScrollTarget(const QString &taskId) {
    // Another task may have become the target meanwhile; its request must not be cleared by the
    // end of the earlier scroll.
    if (m_state.scrollTargetTaskId != taskId)
        return;
    TaskTreeState next = m_state;
    next.scrollTargetTaskId.reset();
    setState(std::move(next), false);
}

void TaskTreeNotifier::setNow(const QDateTime &now) {
    if (now == m_state.now)
        return;
    TaskTreeState next = m_state;
    next.now = now;
    // The row builder uses the time for reminder labels and their passed flag, so without a
    // reminder the rows can stay. Worked out before the call, because next is moved away there.
    const bool anyReminder =
        std::any_of(next.tasks.cbegin(), next.tasks.cend(), [](const Task &t) { return t.remindAt().has_value(); });
    setState(std::move(next), anyReminder);
}

void TaskTreeNotifier::clearError() {
    if (!m_state.error)
        return;
    TaskTreeState next = m_state;
    next.error.reset();
    setState(std::move(next), false);
}


QString TaskTreeNotifier::composingUnderKey() const {
    const auto task = m_state.composingUnder ? m_state.taskById(*m_state.composingUnder) : std::nullopt;
    return task ? task->key() : QString();
}

QString TaskTreeNotifier::composingUnderTitle() const {
    const auto task = m_state.composingUnder ? m_state.taskById(*m_state.composingUnder) : std::nullopt;
    return task ? task->title() : QString();
}

int TaskTreeNotifier::composingUnderDepth() const {
    const auto task = m_state.composingUnder ? m_state.taskById(*m_state.composingUnder) : std::nullopt;
    // -1 stands for no parent, as a real depth could not be told apart from it otherwise.
    return task ? int(task->depth()) : -1;
}

bool TaskTreeNotifier::draggingHasParent() const {
    const auto task = m_state.draggingTask();
    return task && task->parentId().has_value();
}

QVariantList TaskTreeNotifier::composerPhaseItems() const {
    QVariantList items;
    for (const PhaseRef &phase : composerPhases())
        items.append(QVariantMap{{QStringLiteral("id"), phase.id},
                                 {QStringLiteral("label"), phase.label()},
                                 {QStringLiteral("selected"), m_state.composerPhaseId == phase.id}});
    return items;
}

// Names the phase a new task falls back to when the composer has none chosen. It is empty without
// a phase filter, or while the filtered phase is not in the delivered list.
QString TaskTreeNotifier::composerPhaseNote() const {
    if (!m_state.phaseFilter)
        return {};
    for (const PhaseRef &phase : m_phases)
        if (phase.id == *m_state.phaseFilter)
            return QStringLiteral("Adds to ") + phase.label();
    return {};
}

QVariantList TaskTreeNotifier::composerTagItems() const {
    QVariantList items;
    for (const TaskTag &tag : m_state.tags)
        items.append(tagItem(tag, m_state.composerTagIds.contains(tag.id())));
    return items;
}

QVariantMap TaskTreeNotifier::tagItem(const TaskTag &tag, bool selected) {
    // The stored colour is read with its alpha part, which the plain QColor constructor for such a
    // value would ignore.
    return {{QStringLiteral("id"), tag.id()},
            {QStringLiteral("name"), tag.name()},
            {QStringLiteral("color"), QColor::fromRgba(tag.colorValue())},
            {QStringLiteral("selected"), selected}};
}

} // namespace tovrin
