/*
 * Works out which release note entries to add for a version. newEntries runs the steps in order:
 * shippingPhases picks the phases, draft proposes a note for each finished task in them,
 * newDraftsOnly drops tasks already listed, and entriesFor builds the entries. Each step is a
 * function of its arguments alone, with time and ids passed in by the caller, and nothing is
 * written to storage here.
 */
#include "features/scopes/domain/release_note_usecases.h"

#include <QSet>

namespace tovrin {

ReleaseNoteKind ReleaseNoteUsecases::kindFromTags(const QStringList &tagNames) {
    static const QHash<QString, ReleaseNoteKind> kinds{
        {QStringLiteral("feature"), ReleaseNoteKind::feature},
        {QStringLiteral("story"), ReleaseNoteKind::feature},
        {QStringLiteral("bug"), ReleaseNoteKind::fix},
        {QStringLiteral("fix"), ReleaseNoteKind::fix},
        {QStringLiteral("chore"), ReleaseNoteKind::chore},
    };
    // Tags outside the table are passed over and do not end the search: "ui", "Bug", "feature"
    // gives fix, as "Bug" is the first one known.
    for (const QString &name : tagNames) {
        const auto hit = kinds.constFind(name.toLower());
        if (hit != kinds.cend())
            return *hit;
    }
    return ReleaseNoteKind::feature;
}

QList<ScopePhase> ReleaseNoteUsecases::shippingPhases(const QString &versionId, const QList<ProjectScope> &scopes,
                                                      const QList<ScopePhase> &phases) {
    // The value is optional so that two cases stay apart: a scope that is not in the map, and a
    // scope that is there but has no default version.
    QHash<QString, std::optional<QString>> defaultVersionByScope;
    defaultVersionByScope.reserve(scopes.size());
    for (const ProjectScope &scope : scopes)
        defaultVersionByScope.insert(scope.id(), scope.defaultVersionId());

    QList<ScopePhase> shipping;
    for (const ScopePhase &phase : phases) {
        const auto scope = defaultVersionByScope.constFind(phase.scopeId());
        if (scope == defaultVersionByScope.cend())
            continue;
        // The phase's own version replaces the scope's default and does not add to it: a phase set
        // to B in a scope defaulting to A ships in B only.
        const std::optional<QString> &shipsIn = phase.versionId() ? phase.versionId() : *scope;
        // An empty optional equals no string, so a phase with neither its own version nor a scope
        // default ships nowhere.
        if (shipsIn == versionId)
            shipping.append(phase);
    }
    return shipping;
}

QList<DraftedNote> ReleaseNoteUsecases::draft(const QList<ScopePhase> &shippingPhases,
                                              const QHash<QString, QStringList> &tagNamesByTask,
                                              const QList<RoadmapTask> &tasks) {
    QSet<QString> phaseIds;
    phaseIds.reserve(shippingPhases.size());
    for (const ScopePhase &phase : shippingPhases)
        phaseIds.insert(phase.id());

    QList<DraftedNote> notes;
    for (const RoadmapTask &task : tasks) {
        // The first test must stay first, as the second dereferences the optional phase id.
        if (!task.scopePhaseId || !phaseIds.contains(*task.scopePhaseId) || !task.isDone())
            continue;
        // For a task missing from the map, value gives an empty list, and kindFromTags makes that
        // a feature.
        notes.append({.kind = kindFromTags(tagNamesByTask.value(task.id)),
                      .summary = task.title,
                      .taskKey = task.key,
                      .phaseId = *task.scopePhaseId});
    }
    return notes;
}

QList<DraftedNote> ReleaseNoteUsecases::newDraftsOnly(const QList<DraftedNote> &drafted,
                                                      const QList<ReleaseNote> &stored) {
    // Pass every stored entry of the version: a task whose entry is left out counts as new and is
    // drafted again.
    QSet<QString> listed;
    listed.reserve(stored.size());
    for (const ReleaseNote &entry : stored)
        if (entry.taskKey())
            listed.insert(*entry.taskKey());

    QList<DraftedNote> fresh;
    for (const DraftedNote &note : drafted)
        if (!listed.contains(note.taskKey))
            fresh.append(note);
    return fresh;
}

QList<ReleaseNote> ReleaseNoteUsecases::entriesFor(const QList<DraftedNote> &fresh, const QString &versionId,
                                                   qint64 storedCount, const QDateTime &now,
                                                   const std::function<QString()> &newId) {
    QList<ReleaseNote> entries;
    entries.reserve(fresh.size());
    // Sort orders count on from storedCount: with 3 entries stored, two new ones get 3 and 4.
    // newId is called once per entry, in that order.
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        const DraftedNote &note = fresh[i];
        entries.append(ReleaseNote({.id = newId(),
                                    .versionId = versionId,
                                    .scopePhaseId = note.phaseId,
                                    .kind = note.kind,
                                    .summary = note.summary,
                                    .taskKey = note.taskKey,
                                    .isEdited = false,
                                    .sortOrder = storedCount + i,
                                    .createdAt = now,
                                    .updatedAt = now}));
    }
    return entries;
}

QList<ReleaseNote> ReleaseNoteUsecases::newEntries(const ProjectVersion &version, const QList<ProjectScope> &scopes,
                                                   const QList<ScopePhase> &phases,
                                                   const QHash<QString, QStringList> &tagNamesByTask,
                                                   const QList<RoadmapTask> &tasks, const QList<ReleaseNote> &stored,
                                                   const QDateTime &now, const std::function<QString()> &newId) {
    const QList<ScopePhase> shipping = shippingPhases(version.id(), scopes, phases);
    if (shipping.isEmpty())
        return {};
    // The stored list serves twice, for its task keys here and for its size as the first new sort
    // order below, so both must come from the same reading.
    const QList<DraftedNote> fresh = newDraftsOnly(draft(shipping, tagNamesByTask, tasks), stored);
    return entriesFor(fresh, version.id(), stored.size(), now, newId);
}

} // namespace tovrin
