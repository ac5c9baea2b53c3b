/*
 * Orders release note entries by phase and kind and writes them as markdown, either for export or
 * as a proposed body for the editor. grouped does the sorting and nesting, notesMarkdown turns the
 * groups into text through kindSections, and toMarkdown and editableBody wrap that text for their
 * use. Pieces of text begin with a newline and end with one, so joining them leaves a blank line
 * between them.
 */
#include "features/scopes/domain/release_note_usecases.h"

#include <QHash>

#include <algorithm>

namespace tovrin {

namespace {

QString kindSections(const QList<ReleaseNoteKindGroup> &kinds) {
    QString out;
    for (const ReleaseNoteKindGroup &group : kinds) {
        // The merged list from notesMarkdown holds a group for every kind, even without entries;
        // skipping those avoids a bare heading.
        if (group.notes.isEmpty())
            continue;
        out += QStringLiteral("\n**") + ReleaseNoteUsecases::kindLabel(group.kind) + QStringLiteral("**\n\n");
        for (const ReleaseNote &note : group.notes) {
            out += QStringLiteral("- ") + note.summary();
            if (note.taskKey())
                out += QStringLiteral(" (") + *note.taskKey() + u')';
            out += u'\n';
        }
    }
    return out;
}

// The local date of a time as 2027-03-05.
QString isoDate(const QDateTime &time) {
    // The day depends on the machine's time zone: 23:30 UTC on 4 March is already 5 March one hour
    // further east.
    const QDate date = time.toLocalTime().date();
    return QString::number(date.year()) + u'-' + QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0')) +
           u'-' + QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString ReleaseNoteUsecases::kindLabel(ReleaseNoteKind kind) {
    switch (kind) {
    case ReleaseNoteKind::feature:
        return QStringLiteral("New");
    case ReleaseNoteKind::fix:
        return QStringLiteral("Fixed");
    case ReleaseNoteKind::chore:
        return QStringLiteral("Other");
    }
    // Reached only by a value outside the enum. The switch has no default, so compilers that check
    // for it can warn about a kind without a label.
    return {};
}

QList<ReleaseNotePhaseGroup> ReleaseNoteUsecases::grouped(const QList<ReleaseNote> &notes,
                                                          const QList<ScopePhase> &phases) {
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < phases.size(); ++i)
        position.insert(phases[i].id(), i);
    const auto positionOf = [&](const ReleaseNote &note) {
        // Entries of no phase or an unknown one share the position just past the last phase: with
        // three phases, at 0 to 2, they get 3 and sort last.
        return note.scopePhaseId() ? position.value(*note.scopePhaseId(), phases.size()) : phases.size();
    };
    QList<ReleaseNote> sorted = notes;
    // Kinds sort by their declaration order in the enum, so reordering it reorders the sections.
    // Being stable, the sort leaves entries that tie on all three keys in the order they were
    // given.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const ReleaseNote &a, const ReleaseNote &b) {
        const qsizetype pa = positionOf(a);
        const qsizetype pb = positionOf(b);
        if (pa != pb)
            return pa < pb;
        if (a.kind() != b.kind())
            return a.kind() < b.kind();
        return a.sortOrder() < b.sortOrder();
    });

    QList<ReleaseNotePhaseGroup> groups;
    for (const ReleaseNote &note : sorted) {
        // All groups are searched, not just the last, because entries of different unknown phases
        // share a position and can alternate: X, none, X must give two groups, not three.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const ReleaseNotePhaseGroup &g) { return g.phaseId == note.scopePhaseId(); });
        if (group == groups.end()) {
            groups.append({.phaseId = note.scopePhaseId()});
            // Appending may move the list's storage, so the iterator is taken again instead of
            // reusing the old one.
            group = groups.end() - 1;
        }
        auto kind = std::find_if(group->kinds.begin(), group->kinds.end(),
                                 [&](const ReleaseNoteKindGroup &k) { return k.kind == note.kind(); });
        if (kind == group->kinds.end()) {
            group->kinds.append({.kind = note.kind()});
            kind = group->kinds.end() - 1;
        }
        kind->notes.append(note);
    }
    return groups;
}

QString ReleaseNoteUsecases::notesMarkdown(const QList<ReleaseNote> &notes, bool phaseHeadings,
                                           const QList<ScopePhase> &phases) {
    const QList<ReleaseNotePhaseGroup> groups = grouped(notes, phases);
    if (phaseHeadings) {
        QString out;
        for (const ReleaseNotePhaseGroup &group : groups) {
            // The phaseId test guards the dereference for entries without a phase; they and those
            // of an unknown phase find nothing here and are headed "Other work".
            const auto phase = std::find_if(phases.cbegin(), phases.cend(), [&](const ScopePhase &p) {
                return group.phaseId && p.id() == *group.phaseId;
            });
            out += QStringLiteral("\n### ") + (phase != phases.cend() ? phase->name() : QStringLiteral("Other work")) +
                   u'\n' + kindSections(group.kinds);
        }
        return out;
    }
    // Collects each kind across all phases. Within a kind the entries stay in phase order, then
    // sort order, because the groups are walked as grouped returned them.
    QList<ReleaseNoteKindGroup> merged;
    for (const ReleaseNoteKind kind : enumValues<ReleaseNoteKind>()) {
        ReleaseNoteKindGroup all{.kind = kind};
        for (const ReleaseNotePhaseGroup &group : groups)
            for (const ReleaseNoteKindGroup &k : group.kinds)
                if (k.kind == kind)
                    all.notes += k.notes;
        merged.append(all);
    }
    return kindSections(merged);
}

QString ReleaseNoteUsecases::toMarkdown(const QList<ReleaseNote> &notes, const QList<ScopePhase> &phases,
                                        const ProjectVersion &version) {
    QString out = QStringLiteral("## ") + version.displayName() + u'\n';
    if (version.releasedAt())
        out += QStringLiteral("\n_Released ") + isoDate(*version.releasedAt()) + QStringLiteral("_\n");
    if (version.notes()) {
        const QString body = version.notes()->trimmed();
        if (!body.isEmpty())
            out += u'\n' + body + u'\n';
    }
    if (notes.isEmpty())
        out += QStringLiteral("\nNothing recorded for this version yet.\n");
    else
        out += notesMarkdown(notes, true, phases);
    return out;
}

QString ReleaseNoteUsecases::editableBody(const QList<ReleaseNote> &notes, const QList<ScopePhase> &phases) {
    if (notes.isEmpty())
        return {};
    // Trimming removes the newline that the first kind section starts with.
    return notesMarkdown(notes, false, phases).trimmed();
}

QString ReleaseNoteUsecases::editableBodySeed(const QString &editorText, const QList<ReleaseNote> &notes,
                                              const QList<ScopePhase> &phases) {
    // Text of only spaces or newlines counts as empty, but text that holds something is returned
    // untrimmed.
    if (!editorText.trimmed().isEmpty())
        return editorText;
    return editableBody(notes, phases);
}

} // namespace tovrin
