/*
 * Turns a held sync entry into what the user reads and may do: a key as text, a group and its
 * order, a title, a detail line, a sentence and a list of actions. Everything here is worked out
 * from the item passed in and fixed strings; no table is read, so the caller must have filled the
 * item's names, access, flags and refusal text first. The sentence and the actions are decided
 * separately, each by its own switch on the status and the same flags, so a condition changed in
 * one has to be changed in the other. Key text runs both ways: what the key writes, its parser
 * reads back.
 */
#include "core/sync/sync_held_usecases.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace tovrin {

using Status = SyncHeldEntry::Status;

namespace {

// "%" and "/" inside a kind or an id are written as "%25" and "%2F", so the two slashes of a key
// are always its own; any other text stays as it is ("in/task/t1").
QString escapedKeyPart(const QString &part) {
    // The "%" has to be escaped along with the slash: an id that really holds "a%2Fb" goes out as
    // "a%252Fb" and comes back whole, where otherwise it would come back as "a/b".
    QString out;
    out.reserve(part.size());
    for (const QChar c : part) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else
            out += c;
    }
    return out;
}

// Undoes escapedKeyPart in one pass from left to right. A "%" followed by anything but "25" or
// "2F" (either case) gives nothing, which parse takes as the sign of a key written without
// escapes.
std::optional<QString> unescapedKeyPart(QStringView part) {
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] != u'%') {
            out += part[i];
            continue;
        }
        // Near the end this view is shorter than two characters, so a trailing "%" or "%2" matches
        // neither code and ends in nothing instead of a read past the end.
        const QStringView code = part.mid(i + 1, 2);
        if (code == u"25")
            out += u'%';
        else if (code.compare(u"2F", Qt::CaseInsensitive) == 0)
            out += u'/';
        else
            return std::nullopt;
        // Steps over the two code characters; the loop's own step passes the "%". In "a%2Fb" the
        // index goes from 1 to 3, then to 4, the "b". What was just decoded is not looked at
        // again, so "%252F" gives "%2F" and not "/".
        i += 2;
    }
    return out;
}

} // namespace

// An incoming task with the id "a/b" becomes "in/task/a%2Fb"; an empty kind and id give "in//",
// which still has both slashes parse looks for.
QString SyncHeldKey::text() const {
    return (incoming ? QStringLiteral("in/") : QStringLiteral("out/")) + escapedKeyPart(kind) + u'/' + escapedKeyPart(clientId);
}

// Cuts at the first two slashes. Nothing comes back when there are fewer than two or the direction
// is neither "in" nor "out"; an empty kind or id is accepted.
std::optional<SyncHeldKey> SyncHeldKey::parse(const QString &text) {
    const qsizetype first = text.indexOf(u'/');
    if (first < 0)
        return std::nullopt;
    const qsizetype second = text.indexOf(u'/', first + 1);
    if (second < 0)
        return std::nullopt;
    const QString direction = text.left(first);
    if (direction != QStringLiteral("in") && direction != QStringLiteral("out"))
        return std::nullopt;
    const QStringView kind = QStringView(text).mid(first + 1, second - first - 1);
    const QStringView id = QStringView(text).mid(second + 1);
    const std::optional<QString> plainKind = unescapedKeyPart(kind);
    // text() leaves no "/" inside an id, so a third slash marks the older form. If either part
    // fails, both are then taken literally, so one key is never half unescaped.
    const std::optional<QString> plainId = id.contains(u'/') ? std::nullopt : unescapedKeyPart(id);
    // Keys written before kinds and ids were escaped kept an id's own "/" as it was
    // ("out/projectTag/p1/tag"), and a "%" that starts no escape as it was: they read as then.
    if (!plainKind || !plainId)
        return SyncHeldKey{kind.toString(), id.toString(), direction == QStringLiteral("in")};
    return SyncHeldKey{*plainKind, *plainId, direction == QStringLiteral("in")};
}

bool SyncHeldUsecases::needsAttention(const SyncHeldEntry &entry) { return entry.status != Status::KeyMoved; }

bool SyncHeldUsecases::anyNeedsAttention(const QList<SyncHeldItem> &items) {
    return std::any_of(items.begin(), items.end(), [](const SyncHeldItem &i) { return needsAttention(i); });
}

// All four conditions are needed: once the record has left this device, or the entry no longer
// waits, dismissing it leaves nothing behind and actionsFor offers it again.
bool SyncHeldUsecases::holdsBackADeletion(const SyncHeldItem &item) {
    return item.incoming && item.deletion && item.onDevice && item.status == Status::Waiting;
}

// Only picks the wording by kind; it does not check that the item is held back, so ask
// holdsBackADeletion first.
QString SyncHeldUsecases::notDismissed(const SyncHeldItem &item) {
    return item.kind == QStringLiteral("project") ? kKeptUntilArchived : kDeletionKeptUntilArchived;
}

// Dismiss is added last, after the switch, for every case that ends in a break. A case that must
// not offer it has to return from inside the switch.
QList<SyncHeldAction> SyncHeldUsecases::actionsFor(const SyncHeldItem &item) {
    QList<SyncHeldAction> out;
    const bool openable = !item.projectId.isEmpty();
    switch (item.status) {
    case Status::Forbidden:
    case Status::Quarantined:
    case Status::Declined:
        // The actions below act on a local change, so an incoming entry with one of these statuses
        // gets Dismiss alone.
        if (item.incoming)
            break;
        if (openable)
            out << SyncHeldAction::Open;
        // The account's version is already back over the change, which leaves Open (with a known
        // project) and Dismiss.
        if (item.overtaken)
            break;
        // While the role allows no change, the account refuses it again.
        if (item.status != Status::Forbidden || (item.access != SyncProjectAccess::View && item.access != SyncProjectAccess::None))
            out << SyncHeldAction::Retry;
        // A record the account never had offers no version to take. For a new task in a known
        // project, refused with view-only access, the list is Open, Dismiss; with access unknown,
        // Retry stands between them, since only View and None withhold it.
        if (!item.creation)
            out << SyncHeldAction::TakeAccountCopy;
        break;
    case Status::Replaced:
        if (openable)
            out << SyncHeldAction::Open;
        // Has to agree with sentenceOf, which tells the user to apply their version again under
        // these same conditions.
        if ((item.hasCopy || item.resendsDeletion) && item.reapplyRefusal.isEmpty())
            out << SyncHeldAction::Reapply;
        break;
    case Status::Waiting:
    case Status::Refused:
        out << SyncHeldAction::Retry;
        // Leaves before Dismiss is added, so Retry is the only action.
        if (holdsBackADeletion(item))
            return out;
        break;
    case Status::KeyMoved:
        if (openable)
            out << SyncHeldAction::Open;
        break;
    }
    out << SyncHeldAction::Dismiss;
    return out;
}

// Has to group statuses just as sectionRank does: Forbidden and Declined share both a title and
// rank 0. A status given a title here needs its rank there, or its entries sort among another
// group.
QString SyncHeldUsecases::sectionOf(const SyncHeldEntry &entry) {
    switch (entry.status) {
    case Status::Forbidden:
    case Status::Declined: return kSectionRefused;
    case Status::Quarantined: return kSectionSetAside;
    case Status::Replaced: return kSectionReplaced;
    case Status::Waiting: return kSectionWaiting;
    case Status::Refused: return kSectionDamaged;
    case Status::KeyMoved: return kSectionKeyMoved;
    }
    return kSectionSetAside;
}

int SyncHeldUsecases::sectionRank(const SyncHeldEntry &entry) {
    // The user's own work first: what the account did not take, then what was replaced.
    switch (entry.status) {
    case Status::Forbidden:
    case Status::Declined: return 0;
    case Status::Quarantined: return 1;
    case Status::Replaced: return 2;
    case Status::Refused: return 3;
    case Status::Waiting: return 4;
    case Status::KeyMoved: return 5;
    }
    // A value outside the enum gets the rank of Quarantined, matching the set-aside title
    // sectionOf falls back to.
    return 1;
}

// Callers put the noun straight after "A ", "this " or "this new ", so it must be singular, in
// lower case and begin with a consonant sound. Several kinds share a noun ("label" and "taskLabel"
// are both "task tag"), so a kind cannot be found from its noun.
QString SyncHeldUsecases::nounOf(const QString &kind) {
    static const QHash<QString, QString> nouns{
        {QStringLiteral("project"), QStringLiteral("project")},
        {QStringLiteral("projectTagCatalog"), QStringLiteral("project tag")},
        {QStringLiteral("projectTag"), QStringLiteral("project tag")},
        {QStringLiteral("label"), QStringLiteral("task tag")},
        {QStringLiteral("projectScope"), QStringLiteral("scope")},
        {QStringLiteral("version"), QStringLiteral("version")},
        {QStringLiteral("scopePhase"), QStringLiteral("phase")},
        {QStringLiteral("task"), QStringLiteral("task")},
        {QStringLiteral("taskLabel"), QStringLiteral("task tag")},
        {QStringLiteral("checklistItem"), QStringLiteral("checklist item")},
        {QStringLiteral("timeBlock"), QStringLiteral("time block")},
        {QStringLiteral("workSession"), QStringLiteral("focus session")},
        {QStringLiteral("repoConnection"), QStringLiteral("repository link")},
        {QStringLiteral("commitLink"), QStringLiteral("commit link")},
        {QStringLiteral("releaseNote"), QStringLiteral("release note")},
    };
    return nouns.value(kind, QStringLiteral("record"));
}

bool SyncHeldUsecases::opensOnItsOwn(const QString &kind) { return kind == QStringLiteral("project"); }

// A name of nothing but spaces counts as none: such an incoming task reads "A task from your
// account".
QString SyncHeldUsecases::titleOf(const SyncHeldItem &item) {
    if (!item.name.trimmed().isEmpty())
        return item.name.trimmed();
    const QString noun = nounOf(item.kind);
    return item.incoming ? QStringLiteral("A ") + noun + QStringLiteral(" from your account")
                         : QStringLiteral("A ") + noun + QStringLiteral(" on this device");
}

QString SyncHeldUsecases::detailsOf(const SyncHeldItem &item) {
    QStringList parts;
    if (!item.key.isEmpty())
        parts << item.key;
    // A project's own name is already its title, so it is not repeated here. With only one part
    // known, the join adds no separator.
    if (!item.project.trimmed().isEmpty() && item.kind != QStringLiteral("project"))
        parts << item.project.trimmed();
    return parts.join(QStringLiteral(" · "));
}

QString SyncHeldUsecases::sentenceOf(const SyncHeldItem &item) {
    const QString noun = nounOf(item.kind);
    switch (item.status) {
    case Status::Forbidden: {
        // Told as the account's role on the project is now: none, view only, or not known.
        const bool noRole = item.access == SyncProjectAccess::None;
        // Each opening ends with a space and stops before its object, which the returns below add.
        // View access on a new task gives "You can view this project but not add to it, so the
        // account did not take this new task. It is only on this device." Other access, unknown
        // included, keeps the plain opening.
        QString opening = QStringLiteral("The account did not take ");
        if (noRole)
            opening = QStringLiteral("This project belongs to another account, or your access to it has ended, so the account did not take ");
        else if (item.access == SyncProjectAccess::View)
            opening = item.creation ? QStringLiteral("You can view this project but not add to it, so the account did not take ")
                                    : QStringLiteral("You can view this project but not change it, so the account did not take ");
        const QString staysHere = QStringLiteral(" It stays on this device.");
        // Under another account's project a first revision may well be that account's own record
        // (a copy of its data signed in here): it is named, never called new.
        if (item.creation)
            return noRole ? opening + QStringLiteral("this ") + noun + u'.' + staysHere
                          : opening + QStringLiteral("this new ") + noun + QStringLiteral(". It is only on this device.");
        // The entry keeps my refused version only for a change that left the row standing: a row
        // gone since with my version kept is the account's deletion, not mine.
        if (!item.onDevice && item.hasCopy && item.deletedHere)
            return opening + QStringLiteral("your change. You have since deleted this ") + noun + QStringLiteral(" here.");
        // Must come after the deletedHere test, which has the same row gone and version kept but
        // blames this device's deletion.
        if (!item.onDevice && item.hasCopy)
            return opening + QStringLiteral("your change. The account has since deleted this ") + noun + u'.';
        // With no row and no kept version, the refused change was itself the deletion. The two
        // tests above have to run first, or a refused edit would be told as a deletion.
        if (!item.onDevice)
            return opening + QStringLiteral("your deletion.") +
                   (noRole ? staysHere : QStringLiteral(" The account still has this ") + noun + u'.');
        // The row is on this device from here on. This is the case in which actionsFor offers
        // neither Retry nor the account's version.
        if (item.overtaken)
            return opening + QStringLiteral("your change. The account's version is back on this device.");
        return opening + QStringLiteral("your change.") + (noRole ? staysHere : QStringLiteral(" The account's version is unchanged."));
    }
    case Status::Quarantined: {
        // A stored reason is shown as it stands, only trimmed; the fixed sentence steps in when it
        // is blank.
        const QString why = item.reason.trimmed().isEmpty() ? QStringLiteral("It could not be sent to the account.") : item.reason.trimmed();
        return item.creation ? why + QStringLiteral(" This new ") + noun + QStringLiteral(" is only on this device.") : why;
    }
    case Status::Declined: {
        const QString why = item.reason.trimmed().isEmpty() ? QStringLiteral("The account refused this change.") : item.reason.trimmed();
        return why + QStringLiteral(" It stays on this device and is offered again at every sync.");
    }
    case Status::Replaced:
        // My version of a row another device deleted since, whether the row or one above it.
        if (item.hasCopy && !item.onDevice)
            return QStringLiteral("Another device deleted this ") + noun + QStringLiteral(" after you changed it. ") +
                   (item.reapplyRefusal.isEmpty() ? QStringLiteral("Apply yours again to bring it back.") : item.reapplyRefusal);
        // The refusal takes the place of the advice to apply again, so the sentence does not point
        // to an action the list withholds.
        if ((item.hasCopy || item.resendsDeletion) && !item.reapplyRefusal.isEmpty())
            return QStringLiteral("A newer change from another device replaced your version. ") + item.reapplyRefusal;
        // With neither a kept version nor a deletion to resend there is nothing to apply, so only
        // the fact is told.
        return item.hasCopy || item.resendsDeletion
                   ? QStringLiteral("A newer change from another device replaced your version. Apply yours again to keep it.")
                   : QStringLiteral("A newer change from another device replaced your version.");
    case Status::Waiting:
        return item.reason.trimmed().isEmpty() ? QStringLiteral("It will be tried again at the next sync.") : item.reason.trimmed();
    case Status::Refused:
        return item.reason.trimmed().isEmpty() ? QStringLiteral("It arrived damaged.") : item.reason.trimmed();
    case Status::KeyMoved: {
        const QString mine = item.name.trimmed().isEmpty() ? QStringLiteral("This project") : u'\u201c' + item.name.trimmed() + u'\u201d';
        // Two devices creating the same name offline is the usual clash; "another" keeps the two apart.
        const bool sameName = !item.otherName.trimmed().isEmpty() &&
                              item.otherName.trimmed().compare(item.name.trimmed(), Qt::CaseInsensitive) == 0;
        // With "Website" here and "website" there, moved from WEB to WEB2, the result is:
        // “Website” now uses the key WEB2, because another “website” also had the key WEB.
        const QString other = item.otherName.trimmed().isEmpty() ? QStringLiteral("a project from your account")
                              : sameName ? QStringLiteral("another \u201c") + item.otherName.trimmed() + u'\u201d'
                                         : u'\u201c' + item.otherName.trimmed() + u'\u201d';
        return mine + QStringLiteral(" now uses the key ") + item.newKey + QStringLiteral(", because ") + other +
               QStringLiteral(" also had the key ") + item.oldKey + u'.';
    }
    }
    // Reached only by a status outside the enum: the raw reason is all there is to show, and it
    // may be empty.
    return item.reason;
}

QString SyncHeldUsecases::actionLabel(SyncHeldAction action) {
    switch (action) {
    case SyncHeldAction::Open: return QStringLiteral("Open");
    case SyncHeldAction::Retry: return QStringLiteral("Try again");
    case SyncHeldAction::TakeAccountCopy: return QStringLiteral("Use the account's version");
    case SyncHeldAction::Reapply: return QStringLiteral("Apply mine again");
    case SyncHeldAction::Dismiss: return QStringLiteral("Dismiss");
    }
    return {};
}

QString SyncHeldUsecases::accessibleNameOf(SyncHeldAction action, const SyncHeldItem &item) {
    QString named = u'\u201c' + titleOf(item) + u'\u201d';
    if (!item.key.isEmpty())
        named += QStringLiteral(" (") + item.key + u')';
    switch (action) {
    case SyncHeldAction::Open: return QStringLiteral("Open ") + named;
    case SyncHeldAction::Retry: return QStringLiteral("Try ") + named + QStringLiteral(" again");
    case SyncHeldAction::TakeAccountCopy:
        return QStringLiteral("Discard my change to ") + named + QStringLiteral(" and take the account's version");
    case SyncHeldAction::Reapply: return QStringLiteral("Apply my version of ") + named + QStringLiteral(" again");
    case SyncHeldAction::Dismiss: return QStringLiteral("Dismiss ") + named;
    }
    return named;
}

} // namespace tovrin
