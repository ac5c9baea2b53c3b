#pragma once

#include "core/enums/roadmap_enums.h"
#include "features/scopes/domain/project_scope.h"
#include "features/scopes/domain/project_version.h"
#include "features/scopes/domain/release_note.h"
#include "features/scopes/domain/roadmap_values.h"
#include "features/scopes/domain/scope_phase.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovrin {

// One release note entry proposed for a done task that ships in a version.
struct DraftedNote {
    ReleaseNoteKind kind = ReleaseNoteKind::feature;
    // The task's title, unchanged.
    QString summary{};
    QString taskKey{};
    // The phase the task sits in.
    QString phaseId{};

    bool operator==(const DraftedNote &) const = default;
};

// The entries of one kind within a phase group.
struct ReleaseNoteKindGroup {
    ReleaseNoteKind kind = ReleaseNoteKind::feature;
    QList<ReleaseNote> notes{};
};

// The entries of one phase, or of no phase (or one not among the phases given), by kind.
struct ReleaseNotePhaseGroup {
    std::optional<QString> phaseId{};
    QList<ReleaseNoteKindGroup> kinds{};
};

// Drafting turns the finished work of a version into release note entries. It only ever adds:
// stored entries stay as they are, and a task whose key is already listed gets no second entry,
// so it can be run again at any time.
class ReleaseNoteUsecases {
public:
    // The kind a task's tags give: the first tag (lower-cased) among "feature", "story" (feature),
    // "bug", "fix" (fix) and "chore" (chore) decides; feature when none is one of these.
    static ReleaseNoteKind kindFromTags(const QStringList &tagNames);

    // The phases that ship in the version: by their own version, or, when they name none, by
    // their scope's default version. A phase whose scope is not among `scopes` never ships.
    static QList<ScopePhase> shippingPhases(const QString &versionId, const QList<ProjectScope> &scopes,
                                            const QList<ScopePhase> &phases);

    // One note per task that is done and placed in one of the shipping phases, in task order.
    // `tagNamesByTask` holds each task's tag names in their stored order; a task without tags
    // may be missing.
    static QList<DraftedNote> draft(const QList<ScopePhase> &shippingPhases,
                                    const QHash<QString, QStringList> &tagNamesByTask,
                                    const QList<RoadmapTask> &tasks);

    // The drafted notes whose task key no stored entry lists (compared exactly), in order.
    // Stored entries without a task key keep nothing out.
    static QList<DraftedNote> newDraftsOnly(const QList<DraftedNote> &drafted, const QList<ReleaseNote> &stored);

    // The entries to store for the new notes of one run: not edited, both times `now`, sort
    // orders continuing after the `storedCount` entries the version already has.
    static QList<ReleaseNote> entriesFor(const QList<DraftedNote> &fresh, const QString &versionId,
                                         qint64 storedCount, const QDateTime &now,
                                         const std::function<QString()> &newId);

    // The whole rule for one version given everything it reads: the entries to add, none when
    // nothing new ships. The service reads the stored entries only when some phase ships
    // (shippingPhases is not empty), and guards against two runs at once.
    static QList<ReleaseNote> newEntries(const ProjectVersion &version, const QList<ProjectScope> &scopes,
                                         const QList<ScopePhase> &phases,
                                         const QHash<QString, QStringList> &tagNamesByTask,
                                         const QList<RoadmapTask> &tasks, const QList<ReleaseNote> &stored,
                                         const QDateTime &now, const std::function<QString()> &newId);

    // The entries by phase (in the order of `phases`, then entries of no or an unknown phase:
    // one group per such id) and within each phase by kind (feature, fix, chore), each list by
    // sort order.
    static QList<ReleaseNotePhaseGroup> grouped(const QList<ReleaseNote> &notes, const QList<ScopePhase> &phases);
    // A kind's heading: "New", "Fixed" or "Other".
    static QString kindLabel(ReleaseNoteKind kind);
    // The entries as markdown: kind sections ("**New**" and "- " lines), under "### " phase
    // headings when asked, else merged into one section per kind.
    static QString notesMarkdown(const QList<ReleaseNote> &notes, bool phaseHeadings, const QList<ScopePhase> &phases);
    // The export text of a version: its title, release date, stored body and the entries.
    static QString toMarkdown(const QList<ReleaseNote> &notes, const QList<ScopePhase> &phases,
                              const ProjectVersion &version);
    // The body proposed from the entries: their markdown without phase headings, trimmed; empty
    // without entries.
    static QString editableBody(const QList<ReleaseNote> &notes, const QList<ScopePhase> &phases);
    // The editor's text when it holds something, else the proposed body.
    static QString editableBodySeed(const QString &editorText, const QList<ReleaseNote> &notes,
                                    const QList<ScopePhase> &phases);

    ReleaseNoteUsecases() = delete;
};

} // namespace tovrin
