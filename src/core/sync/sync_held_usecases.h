#pragma once

#include "core/sync/sync_project_access.h"
#include "core/sync/sync_record.h"

#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// Names one held record: its direction, kind and client id.
struct SyncHeldKey {
    QString kind;
    QString clientId;
    bool incoming = true;

    // "in/task/t1": "%" and "/" inside the kind or the id are escaped, so any kind and id (empty
    // ones too) read back as they were.
    QString text() const;
    static std::optional<SyncHeldKey> parse(const QString &text);
    bool operator==(const SyncHeldKey &) const = default;
};

// A held record as the user sees it: the entry, which record it is, and what is known about it.
struct SyncHeldItem : SyncHeldEntry {
    SyncHeldItem() = default;
    SyncHeldItem(SyncHeldEntry entry) : SyncHeldEntry(std::move(entry)) {} // NOLINT: a bare entry is an item without names

    // Its title or name; empty when neither this device nor the held copy has one.
    QString name{};
    // A task's key ("WEB-12-x7k") or a project's key.
    QString key{};
    // The name of the project it belongs to (empty for a project itself).
    QString project{};
    QString projectId{};
    // The project it belongs to, whether or not that project is on this device.
    QString belongsTo{};
    // What the account may do on that project; the list fills it from the roles it knows.
    SyncProjectAccess access = SyncProjectAccess::Unknown;
    // The record is on this device, so it can be opened.
    bool onDevice = false;
    // A local change that created the record: the account has no version of it.
    bool creation = false;
    // A refused local change that this device's row has moved past: the account's version came
    // back over it, so there is nothing left to send or to take.
    bool overtaken = false;
    // The held content survives: a pulled record, or my version that another device's replaced.
    bool hasCopy = false;
    // Gone by a deletion of this device's that the account has not taken yet.
    bool deletedHere = false;
    // A moved project key: the key both projects had, the one this project took, the other's name.
    QString oldKey{};
    QString newKey{};
    QString otherName{};
    // Why "Apply mine again" may not write my version back (what it belongs to is gone here, or
    // the user's role does not allow it); empty when it may.
    QString reapplyRefusal{};
    // Why my version cannot stand here whatever the role: what it belongs to is gone; empty when
    // it can.
    QString standsNowhere{};
    // A pulled deletion: the account deleted the record.
    bool deletion = false;
    // My deletion that a newer change replaced at the account, of a row that stands nowhere here
    // (what it belongs to is gone here): applying it again sends the deletion again.
    bool resendsDeletion = false;

    SyncHeldKey heldKey() const { return SyncHeldKey{kind, clientId, incoming}; }
    bool operator==(const SyncHeldItem &) const = default;
};

enum class SyncHeldAction { Open, Retry, TakeAccountCopy, Reapply, Dismiss };

// What the "Not synced" list says about a held record and offers for it.
class SyncHeldUsecases {
public:
    // Whether the entry keeps the status from saying everything is synced: all but notices.
    static bool needsAttention(const SyncHeldEntry &entry);
    static bool anyNeedsAttention(const QList<SyncHeldItem> &items);
    // A pulled deletion of a record still on this device that waits (for what it would take to
    // be kept): dismissing it would leave the record here for good, with nothing saying why, and
    // the next edit of it would bring it back at the account.
    static bool holdsBackADeletion(const SyncHeldItem &item);
    // Why such an entry is not dismissed.
    static QString notDismissed(const SyncHeldItem &item);
    // The actions that fit, in the order they are offered.
    static QList<SyncHeldAction> actionsFor(const SyncHeldItem &item);
    // The group the entry is listed under, and its order among the groups.
    static QString sectionOf(const SyncHeldEntry &entry);
    static int sectionRank(const SyncHeldEntry &entry);
    // The record's name, or "A task" when it has none.
    static QString titleOf(const SyncHeldItem &item);
    // "WEB-12-x7k · Website"; empty when neither is known.
    static QString detailsOf(const SyncHeldItem &item);
    // What happened and what it means, in one or two sentences.
    static QString sentenceOf(const SyncHeldItem &item);
    static QString actionLabel(SyncHeldAction action);
    // The action's name with the record it acts on, for assistive technology.
    static QString accessibleNameOf(SyncHeldAction action, const SyncHeldItem &item);
    // "task", "checklist item"; "record" for a kind this version does not know.
    static QString nounOf(const QString &kind);
    // Kinds that have a screen of their own to open.
    static bool opensOnItsOwn(const QString &kind);

    static inline const QString kSectionRefused = QStringLiteral("Not accepted by the account");
    static inline const QString kSectionSetAside = QStringLiteral("Could not be sent");
    static inline const QString kSectionReplaced = QStringLiteral("Replaced by a newer change from another device");
    static inline const QString kSectionWaiting = QStringLiteral("Waiting to be applied here");
    static inline const QString kSectionDamaged = QStringLiteral("Could not be applied here");
    static inline const QString kSectionKeyMoved = QStringLiteral("Project keys changed");
    // Dismiss asked of a pulled project deletion that waits until what only this device has of
    // the project is kept.
    static inline const QString kKeptUntilArchived =
        QStringLiteral("This project stays listed until its unsynced changes and files can be kept, so it cannot be dismissed. "
                       "Once the folder it names can be written, choose Try again.");
    static inline const QString kDeletionKeptUntilArchived =
        QStringLiteral("This deletion stays listed until this device's unsynced work in it can be kept, so it cannot be dismissed. "
                       "Once the folder it names can be written, choose Try again.");

    SyncHeldUsecases() = delete;
};

} // namespace tovrin
