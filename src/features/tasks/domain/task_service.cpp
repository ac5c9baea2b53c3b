/*
 * Turns task and tag requests into repository reads and writes, and applies the rules that need
 * other rows, an id or a time. An edit that has to judge a task reads it first, ends quietly when
 * it is gone, lets the pure functions of TaskUsecases, TagUsecases or PhaseOrderUsecases decide,
 * and then writes. A refusal that has a sentence to show is thrown as TaskRefusal before the
 * write; other refusals come back as an empty result or false. Rows may change between a read and
 * its write, which is why some checks are repeated inside the write.
 */
#include "features/tasks/domain/task_service.h"

#include "features/projects/domain/project_usecases.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/tag_usecases.h"
#include "features/tasks/domain/task_key_usecases.h"
#include "features/tasks/domain/task_usecases.h"

#include <QUuid>

#include <algorithm>

namespace tovrin {

namespace {

// Callers run this as their first step, so a bad title stops them before any read. Inside a
// coroutine the exception reaches the caller at its co_await.
void requireValidTitle(const QString &title) {
    if (const std::optional<QString> problem = TaskUsecases::validateTitle(title))
        throw TaskRefusal(*problem);
}

// Two absent times are equal; an absent and a present one are not. Present ones compare by epoch
// second, so 10:00:00.200 and 10:00:00.900 match, and the same instant given in two time zones
// matches too.
bool sameSecond(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b) {
    if (a.has_value() != b.has_value())
        return false;
    // Here both are present or both absent, so testing a alone makes it valid to read b.
    return !a || a->toSecsSinceEpoch() == b->toSecsSinceEpoch();
}

} // namespace

QString TaskService::newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The id source and the clock are passed in, so a caller can supply fixed ids and times. The id
// source must give a different id on each call: create asks again when a key is taken, and would
// loop for ever on a repeated one.
TaskService::TaskService(std::shared_ptr<TaskRepository> repository, std::shared_ptr<TaskKeyReserver> keys,
                         std::shared_ptr<RoadmapPhaseSource> phases, IdGenerator newId, TaskClock clock)
    : m_repository(std::move(repository)), m_keys(std::move(keys)), m_phases(std::move(phases)),
      m_newId(std::move(newId)), m_clock(std::move(clock)) {}

TaskStream<QList<Task>> TaskService::watchAll() { return m_repository->watchAll(); }
TaskStream<QList<Task>> TaskService::watchFinishedBetween(QDateTime from, QDateTime to) {
    return m_repository->watchFinishedBetween(std::move(from), std::move(to));
}
TaskStream<QList<Task>> TaskService::watchSchedulable() { return m_repository->watchSchedulable(); }

// Coroutines of this class take their arguments by value. The coroutine frame then owns them,
// whereas a reference could be left dangling once the caller goes on during a co_await.
QCoro::Task<QList<Task>> TaskService::fetchByProject(QString projectId) {
    auto job = m_repository->fetchByProject(projectId);
    co_return co_await job;
}

TaskStream<QList<Task>> TaskService::watchByProject(QString projectId) { return m_repository->watchByProject(projectId); }

QCoro::Task<TaskTagLinks> TaskService::fetchTaskTags(QString projectId) {
    auto job = m_repository->fetchTaskTags(projectId);
    co_return co_await job;
}

TaskStream<TaskTagLinks> TaskService::watchTaskTags(QString projectId) { return m_repository->watchTaskTags(projectId); }

QCoro::Task<QList<TaskTag>> TaskService::fetchTags(QString projectId) {
    auto job = m_repository->fetchTags(projectId);
    co_return co_await job;
}

TaskStream<QList<TaskTag>> TaskService::watchTags(QString projectId) { return m_repository->watchTags(projectId); }

QCoro::Task<QList<Task>> TaskService::schedulableTasks() {
    auto job = m_repository->fetchSchedulable();
    co_return co_await job;
}

QCoro::Task<std::optional<Task>> TaskService::findByKey(QString projectKey, qint64 number,
                                                        std::optional<QString> suffix) {
    auto job = m_repository->findByKey(projectKey, number, suffix);
    co_return co_await job;
}

QCoro::Task<QList<Task>> TaskService::search(QString query) {
    if (query.trimmed().isEmpty())
        co_return QList<Task>();
    // The query is passed on as typed; trimming above only decides whether it is blank.
    auto titleSearch = m_repository->search(query);
    QList<Task> titles = co_await titleSearch;
    // Text that does not read as a task key ends with the title matches alone.
    const std::optional<ParsedTaskKey> key = ProjectUsecases::parseTaskKey(query);
    if (!key)
        co_return titles;
    auto keySearch = m_repository->findByKey(key->projectKey, key->number, key->suffix);
    const std::optional<Task> hit = co_await keySearch;
    if (!hit)
        co_return titles;
    // The key's task leads and is skipped by id among the titles, so it is listed once: titles A,
    // B with key hit B give B, A. A hit that is not among the titles makes the list one longer
    // than the title search returned.
    QList<Task> results{*hit};
    for (const Task &task : titles)
        if (task.id() != hit->id())
            results.append(task);
    co_return results;
}

// The order of steps matters: whatever can refuse the task runs before the number is reserved, and
// the key check runs after it because it needs that number.
QCoro::Task<std::optional<Task>> TaskService::create(std::optional<QString> parentId, QString projectId,
                                                     std::optional<QString> scopePhaseId, QString title) {
    requireValidTitle(title);

    std::optional<Task> parent;
    if (parentId) {
        auto read = m_repository->findById(*parentId);
        parent = co_await read;
        // An id that names no task leaves parent empty, which canCreateUnder accepts as the top
        // level. The unknown parentId still goes into the new task, and the insert fails on it.
        if (!TaskUsecases::canCreateUnder(parent))
            co_return std::nullopt;
        // A parent of another project cannot hold it; the insert checks this again.
        if (parent && parent->projectId() != projectId)
            co_return std::nullopt;
    }

    auto readSiblings = m_repository->fetchByProject(projectId);
    const QList<Task> before = co_await readSiblings;
    // Counts the tasks with the same parent, so with three siblings the new one gets 3. Two absent
    // parent ids compare equal, which makes this work for the top level as well.
    const qint64 sortOrder = std::count_if(before.begin(), before.end(),
                                           [&](const Task &t) { return t.parentId() == parentId; });

    // The path names the ancestors and not the task itself: under a parent p at the top level it
    // is "/p/". It therefore stays right when the id is replaced further down.
    const QString path = parent ? TaskUsecases::childPathOf(*parent) : QStringLiteral("/");
    QString id = m_newId();

    // Refused before a number is reserved, so a refusal spends none. A new task has no
    // descendants, so only its parent's phase matters.
    if (scopePhaseId && parent && parent->scopePhaseId()) {
        // Phases are read only when both the new task and its parent have one; otherwise there is
        // no order to compare.
        auto readPhases = m_phases->phasesOf(projectId);
        const QList<PhaseRef> phases = co_await readPhases;
        // The sentence names the key the task would get.
        auto readKey = m_repository->findProjectKey(projectId);
        const std::optional<QString> projectKey = co_await readKey;
        auto readNumber = m_repository->peekNextTaskNumber(projectId);
        const std::optional<qint64> number = co_await readNumber;
        // Never stored. It gives the rule a task to judge and to name, so a missing project key or
        // number may fall back to an empty text or 0.
        const Task provisional({.id = id,
                                .projectKey = projectKey.value_or(QString()),
                                .number = number.value_or(0),
                                .keySuffix = TaskKeyUsecases::suffixFromId(id),
                                .parentId = parentId,
                                .scopePhaseId = scopePhaseId,
                                .path = path});
        // The new task is not among the stored rows, so its placement is added to theirs before
        // the rule looks it up by id.
        QList<TaskPlacement> placements = TaskPlacement::of(before);
        placements.append(TaskPlacement::of(provisional));
        if (const auto refusal = PhaseOrderUsecases::refusal(scopePhaseId, phases, id, placements))
            throw TaskRefusal(*refusal);
    }

    // From here on the number is spent, even if the project key turns out to be gone and no task
    // is made.
    auto reserve = m_keys->reserveTaskKey(projectId);
    const ReservedTaskKey reserved = co_await reserve;
    auto readKey = m_repository->findProjectKey(projectId);
    const std::optional<QString> projectKey = co_await readKey;
    if (!projectKey)
        co_return std::nullopt;

    // One reading serves both createdAt and updatedAt, so they start equal.
    const QDateTime now = m_clock();

    // Another device may have used this number before a sync; the suffix keeps the keys apart.
    QString suffix;
    // The tasks are read again on every round, as rows may arrive while this waits. The reserved
    // number stays; only the id, and the suffix made from it, changes until the pair is free.
    for (;;) {
        suffix = TaskKeyUsecases::suffixFromId(id);
        auto readTasks = m_repository->fetchByProject(projectId);
        const QList<Task> tasks = co_await readTasks;
        // Only number and suffix together make a clash: two tasks may share a number if their
        // suffixes differ.
        const bool taken = std::any_of(tasks.begin(), tasks.end(), [&](const Task &t) {
            return t.number() == reserved.number && t.keySuffix() == suffix;
        });
        if (!taken)
            break;
        id = m_newId();
    }

    const Task task({.id = id,
                     .projectId = projectId,
                     .projectKey = *projectKey,
                     .number = reserved.number,
                     .keySuffix = suffix,
                     .title = title.trimmed(),
                     .parentId = parentId,
                     .scopePhaseId = scopePhaseId,
                     .path = path,
                     .depth = TaskUsecases::depthOfPath(path),
                     .sortOrder = sortOrder,
                     .createdAt = now,
                     .updatedAt = now});

    auto insert = m_repository->create(task);
    co_await insert;
    co_return task;
}

// Each edit below writes only its own columns and the update time: an edit that sync brought to
// another column since the read stays.

QCoro::Task<void> TaskService::rename(QString taskId, QString title) {
    // Checked before the read, so an invalid title throws even when the task no longer exists.
    requireValidTitle(title);
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    auto write = m_repository->patch({taskId, {.title = title.trimmed()}, m_clock()});
    co_await write;
}

QCoro::Task<void> TaskService::setNotes(QString taskId, std::optional<QString> notes) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    // Stays empty for absent and for blank notes alike, so both clear the column.
    std::optional<QString> trimmed;
    if (notes && !notes->trimmed().isEmpty())
        trimmed = notes->trimmed();
    auto write = m_repository->patch({taskId, {.notes = trimmed}, m_clock()});
    co_await write;
}

// The read supplies the stored time to compare with. Setting the same second again, or clearing a
// reminder that is not set, leaves the update time alone as well.
QCoro::Task<void> TaskService::setReminder(QString taskId, std::optional<QDateTime> remindAt) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    // The database keeps whole seconds, so that is what "the stored time" means.
    if (!task || sameSecond(task->remindAt(), remindAt))
        co_return;
    auto write = m_repository->patch({taskId, {.remindAt = remindAt}, m_clock()});
    co_await write;
}

QCoro::Task<void> TaskService::assignToPhase(QString taskId, std::optional<QString> phaseId) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    // Clearing the phase skips the rule and both of its reads.
    if (phaseId) {
        auto readPhases = m_phases->phasesOf(task->projectId());
        const QList<PhaseRef> phases = co_await readPhases;
        // These rows still show the task in its old phase; the wanted one goes to the rule
        // separately as phaseId.
        auto readTasks = m_repository->fetchByProject(task->projectId());
        const QList<Task> tasks = co_await readTasks;
        if (const auto refusal = PhaseOrderUsecases::refusal(phaseId, phases, taskId, tasks))
            throw TaskRefusal(*refusal);
    }
    auto write = m_repository->patch({taskId, {.scopePhaseId = phaseId}, m_clock()});
    co_await write;
}

QCoro::Task<void> TaskService::setStatus(QString taskId, TaskStatus status, std::optional<QString> closedBy) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    // Read once, so the task and all descendants closed with it carry the same time.
    const QDateTime now = m_clock();
    QList<Task> tasks;
    // Only closing cascades, so for any other status the plan gets an empty list and the
    // descendants are not read.
    if (status == TaskStatus::done) {
        auto readTasks = m_repository->fetchDescendants(*task);
        tasks = co_await readTasks;
    }
    // One transaction: a failure part-way never leaves the parent done over open subtasks.
    auto write = m_repository->patchAll(TaskUsecases::planStatusChange(*task, status, tasks, now, closedBy));
    co_await write;
}

QCoro::Task<QList<TaskPatch>> TaskService::planClosing(QStringList taskIds) {
    const QDateTime now = m_clock();
    QList<TaskPatch> writes;
    // Ids that already have a write, shared by all the given tasks since their subtrees may
    // overlap or an id may come twice.
    QSet<QString> planned;
    for (const QString &taskId : std::as_const(taskIds)) {
        auto read = m_repository->findById(taskId);
        const std::optional<Task> task = co_await read;
        // With a parent listed before its open child, the parent's plan has already taken in the
        // child, which is skipped here.
        if (!task || task->isDone() || planned.contains(task->id()))
            continue;
        auto readTasks = m_repository->fetchDescendants(*task);
        const QList<Task> tasks = co_await readTasks;
        for (const TaskPatch &write : TaskUsecases::planStatusChange(*task, TaskStatus::done, tasks, now, std::nullopt)) {
            // With the child listed first, the child already has its write when the parent's plan
            // brings it up again. Either order gives the same patch, since the time and the
            // missing closer are the same for all.
            if (planned.contains(write.taskId))
                continue;
            planned.insert(write.taskId);
            writes.append(write);
        }
    }
    co_return writes;
}

QCoro::Task<void> TaskService::toggleDone(QString taskId, std::optional<QString> closedBy) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return;
    // The closer is passed in both directions; planStatusChange drops it when the task is
    // reopened. setStatus reads the task again for itself.
    auto change = setStatus(taskId, task->isDone() ? TaskStatus::todo : TaskStatus::done, closedBy);
    co_await change;
}

QCoro::Task<bool> TaskService::move(QString taskId, std::optional<QString> newParentId) {
    auto read = m_repository->findById(taskId);
    const std::optional<Task> task = co_await read;
    if (!task)
        co_return false;
    // Stays empty both for no id and for an id that names no task, and every check below takes
    // empty as the top level.
    std::optional<Task> newParent;
    if (newParentId) {
        auto readParent = m_repository->findById(*newParentId);
        newParent = co_await readParent;
    }
    if (newParent && newParent->projectId() != task->projectId())
        co_return false;
    // The whole project is needed to measure how deep the moved subtree reaches, and the phase
    // rule uses the same rows.
    auto readTasks = m_repository->fetchByProject(task->projectId());
    const QList<Task> tasks = co_await readTasks;
    if (!TaskUsecases::canMove(newParent, TaskUsecases::subtreeHeight(*task, tasks), *task))
        co_return false;
    // Without a phase on both sides there is nothing to compare, so the phases are not read.
    if (newParent && task->scopePhaseId() && newParent->scopePhaseId()) {
        auto readPhases = m_phases->phasesOf(task->projectId());
        const QList<PhaseRef> phases = co_await readPhases;
        if (const auto refusal = PhaseOrderUsecases::nestRefusal(taskId, newParent->id(), phases, tasks))
            throw TaskRefusal(*refusal);
    }
    // The write reads both rows again and checks the move against them as they are then.
    auto write = m_repository->moveSubtree(taskId, newParent ? std::optional<QString>(newParent->id()) : std::nullopt);
    // False at this point means the check inside the write refused a move that the earlier reads
    // had allowed.
    co_return co_await write;
}

QCoro::Task<void> TaskService::deleteTask(QString taskId) {
    auto write = m_repository->deleteTask(taskId);
    co_await write;
}

QCoro::Task<void> TaskService::setTaskTags(QString taskId, QSet<QString> tagIds) {
    auto write = m_repository->setTaskTags(taskId, tagIds);
    co_await write;
}

QCoro::Task<void> TaskService::setTaskTag(QString taskId, QString tagId, bool linked) {
    auto write = m_repository->setTaskTag(taskId, tagId, linked);
    co_await write;
}

QCoro::Task<std::optional<TaskTag>> TaskService::createTag(quint32 colorValue, QString name, QString projectId) {
    const QString normalized = TagUsecases::normalize(name);
    // A value here is a problem with the name. Its sentence is dropped, and the caller sees only
    // an empty result.
    if (TagUsecases::validate(normalized))
        co_return std::nullopt;
    // The returned tag need not carry the id made here: if the project already has the name, its
    // existing tag comes back.
    auto write = m_repository->createTag(m_newId(), projectId, normalized, colorValue);
    co_return co_await write;
}

QCoro::Task<bool> TaskService::renameTag(TaskTag tag, QString name) {
    const QString normalized = TagUsecases::normalize(name);
    if (TagUsecases::validate(normalized))
        co_return false;
    // Compares with the name the caller's copy holds, so no read is needed.
    if (normalized == tag.name())
        co_return true;
    auto read = m_repository->fetchTags(tag.projectId());
    const QList<TaskTag> tags = co_await read;
    // The tag itself is left out by id, so its own stored row cannot block the rename.
    const bool taken = std::any_of(tags.begin(), tags.end(), [&](const TaskTag &other) {
        return other.id() != tag.id() && other.name() == normalized;
    });
    if (taken)
        co_return false;
    // Checked again inside the write: a tag of that name may have been added since the read.
    auto write = m_repository->renameTag(tag.id(), normalized);
    co_return co_await write;
}

QCoro::Task<void> TaskService::deleteTag(QString tagId) {
    auto write = m_repository->deleteTag(tagId);
    co_await write;
}

QCoro::Task<void> TaskService::reorderTags(QStringList ids) {
    auto write = m_repository->reorderTags(ids);
    co_await write;
}

} // namespace tovrin
