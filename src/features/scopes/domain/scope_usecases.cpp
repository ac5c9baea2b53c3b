/*
 * Counts the tasks of a phase or scope and words the sentences shown about finishing and deleting,
 * from the arguments alone. Both progress methods run through countTasks and differ only in how
 * they match a phase id. The refusal rules return a sentence to block an action or nothing to
 * allow it, and ScopeService acts on that before it writes.
 */
#include "features/scopes/domain/scope_usecases.h"

#include "features/tasks/domain/roadmap_order.h"

#include <QSet>

#include <algorithm>

namespace tovrin {

namespace {

template <class InPhase> PhaseProgress countTasks(const QList<RoadmapTask> &tasks, InPhase &&inPhase) {
    PhaseProgress progress;
    for (const RoadmapTask &task : tasks) {
        // The presence test must come first, since the id is dereferenced right after it.
        if (!task.scopePhaseId || !inPhase(*task.scopePhaseId))
            continue;
        ++progress.total;
        // Reached only for tasks already in the total, so done cannot exceed total; finishSummary
        // relies on this.
        if (task.isDone())
            ++progress.done;
    }
    return progress;
}

} // namespace

QList<ProjectScope> ScopeUsecases::ordered(QList<ProjectScope> scopes) { return inRoadmapOrder(std::move(scopes)); }

QList<ScopePhase> ScopeUsecases::orderedPhases(QList<ScopePhase> phases) { return inRoadmapOrder(std::move(phases)); }

PhaseProgress ScopeUsecases::progressOf(const QString &phaseId, const QList<RoadmapTask> &tasks) {
    return countTasks(tasks, [&](const QString &id) { return id == phaseId; });
}

PhaseProgress ScopeUsecases::progressOfScope(const QList<ScopePhase> &phases, const QList<RoadmapTask> &tasks) {
    // A set makes each task one hash lookup instead of a walk through the phases. Every phase
    // given counts, so the caller must pass only those of the scope.
    QSet<QString> ids;
    ids.reserve(phases.size());
    for (const ScopePhase &phase : phases)
        ids.insert(phase.id());
    return countTasks(tasks, [&](const QString &id) { return ids.contains(id); });
}

QString ScopeUsecases::nextPhaseName(qint64 count) { return QStringLiteral("Phase ") + QString::number(count + 1); }

QString ScopeUsecases::deleteSummary(qint64 taskCount) {
    if (taskCount == 0)
        return QStringLiteral("Nothing is assigned to it.");
    return QString::number(taskCount) + (taskCount == 1 ? QStringLiteral(" task") : QStringLiteral(" tasks")) +
           QStringLiteral(" will be moved out of it, not deleted.");
}

QString ScopeUsecases::finishSummary(const PhaseProgress &progress) {
    const qint64 total = progress.total;
    const qint64 done = progress.done;
    // Must precede the next test: 0 of 0 also has done equal to total and would read "All 0
    // tasks".
    if (total == 0)
        return QStringLiteral("This phase has no tasks in it.");
    if (done == total)
        return QStringLiteral("All ") + QString::number(total) + QStringLiteral(" tasks in this phase are done.");
    // At least 1 here. With 3 of 5 done the text says "The 2 still open stay open"; with 4 of 5,
    // "The 1 still open stays open".
    const qint64 open = total - done;
    return QString::number(done) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" tasks are done. The ") + QString::number(open) + QStringLiteral(" still open ") +
           (open == 1 ? QStringLiteral("stays") : QStringLiteral("stay")) +
           QStringLiteral(" open — finishing the phase does not close them.");
}

std::optional<QString> ScopeUsecases::whyCannotFinish(const ScopePhase &phase) {
    // Only the status decides; open tasks do not block finishing.
    if (phase.status() == DeliveryStatus::finished)
        return QStringLiteral("That phase is already finished");
    return std::nullopt;
}

std::optional<QString> ScopeUsecases::whyCannotDelete(bool isPublished) {
    if (isPublished)
        return QStringLiteral("This shipped in a published version. Remove it from that release first.");
    return std::nullopt;
}

QString ScopeUsecases::missingPhaseRefusal() { return QStringLiteral("That phase no longer exists"); }

} // namespace tovrin
