#pragma once

#include "core/sync/sync_held_usecases.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tovrin {

namespace db {
class AppDatabase;
}

// What must follow an action for it to take effect.
enum class SyncHeldFollowUp {
    // Done here.
    None,
    // The next cycle sends or applies it: run one now.
    Sync,
    // The account's copy is needed: pull from the beginning.
    SyncFromScratch,
};

// Whether the user's role lets "Apply mine again" make the change it would make: my version of a
// record of `projectId` written back, `restores` when the record is no longer here (the account
// deleted it). Why not, or nothing when it may.
using SyncReapplyRule = std::function<std::optional<QString>(const QString &kind, const QString &projectId, bool restores)>;

// The rule as the user's roles stand now; asked on the UI thread. Tells when the roles change, so
// that what the list offers follows them.
class SyncHeldRoles : public QObject {
    Q_OBJECT
public:
    explicit SyncHeldRoles(QObject *parent = nullptr) : QObject(parent) {}
    // Without roles (a program without sharing) every version may be written back.
    virtual SyncReapplyRule reapplyRule() const { return {}; }

signals:
    void changed();
};

// An action the user's role does not allow; `sentence` says why.
class SyncHeldRefusal : public std::runtime_error {
public:
    explicit SyncHeldRefusal(QString sentence) : std::runtime_error("the role does not allow this action"), m_sentence(std::move(sentence)) {}
    const QString &sentence() const { return m_sentence; }

private:
    QString m_sentence;
};

// The held records the "Not synced" list shows, named from this device's rows or the held copy,
// and what the user can do about each. Works on the local tables only; the caller runs the cycle
// that an action's follow-up asks for.
class SyncHeldActions {
public:
    explicit SyncHeldActions(std::shared_ptr<db::AppDatabase> db, std::shared_ptr<SyncHeldRoles> roles = {})
        : m_db(std::move(db)), m_roles(std::move(roles)) {}

    // Everything held, oldest first, with names. Entries that no longer apply are cleared first: a
    // local change whose record left this device's registry (its project was forgotten), and a
    // pulled record this device already holds at that revision or a later one.
    QCoro::Task<QList<SyncHeldItem>> items();
    // Says again, by the roles as they stand now, whether "Apply mine again" may write each
    // replaced version back.
    void judgeReapply(QList<SyncHeldItem> &items) const;
    // Nothing without roles.
    SyncHeldRoles *roles() const { return m_roles.get(); }

    // Each answers nothing when the entry is gone or the action does not fit it.
    QCoro::Task<std::optional<SyncHeldFollowUp>> dismiss(SyncHeldKey key);
    // A local change goes out again at its present revision; a pulled record is tried again (from
    // its held copy, or pulled anew when none was kept or the copy is no record of its own).
    QCoro::Task<std::optional<SyncHeldFollowUp>> retry(SyncHeldKey key);
    // Drops a refused local change of a record the account has: this device's copy loses to any
    // pulled one and is not sent, and the record is pulled again.
    QCoro::Task<std::optional<SyncHeldFollowUp>> takeAccountCopy(SyncHeldKey key);
    // Writes my replaced version back as a new local edit: only the columns I changed from what my
    // change started from and that differ from the row now (every differing column for an entry
    // kept without its start; the row again when it was deleted), with a new update time. Throws
    // SyncHeldRefusal when the user's role does not allow that change.
    QCoro::Task<std::optional<SyncHeldFollowUp>> reapply(SyncHeldKey key);

private:
    SyncReapplyRule reapplyRule() const { return m_roles ? m_roles->reapplyRule() : SyncReapplyRule(); }

    std::shared_ptr<db::AppDatabase> m_db;
    std::shared_ptr<SyncHeldRoles> m_roles;
};

} // namespace tovrin
