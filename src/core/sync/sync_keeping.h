#pragma once

// Keeping: what a pulled deletion does to the rows this device holds under the deleted record.
// The rule is stated at the top of sync_keeping.cpp. Used by the local sync store only.

#include "core/db/connection.h"
#include "core/sync/sync_local_repository.h"

#include <QHash>
#include <QSet>

#include <optional>

namespace tovrin::sync_store {
struct RowRead;
}

namespace tovrin::sync_keeping {

// While on, every deletion the triggers file is noted in temp.sync_cascaded, so that applying a
// pulled deletion can tell which rows its delete took with it.
void noteCascades(db::Connection &c, bool on);

// Whether deleting one of the rows named by `labels` would take the row of `table` named by
// `keyValues` with it.
bool underAny(db::Connection &c, const QString &table, const QString &clause, const QStringList &keyValues, const QSet<QString> &labels);

// Before a pulled deletion is written: what it would take that the account did not delete is
// kept (`moved`, `copied`); the outcome when the deletion must wait for that. `row`, when given,
// gets the deleted record's row as the walk read it.
std::optional<SyncApplyOutcome> keepWhatStays(db::Connection &c, const SyncRecord &record, const QString &table, const QString &clause,
                                              const QStringList &keyValues, const SyncKeeping &keeping,
                                              const QHash<QString, SyncRecord> &deleted, const QSet<QString> &projectsGoing,
                                              QList<SyncKeptMove> &moved, QList<SyncKeptCopy> &copied,
                                              sync_store::RowRead *row = nullptr);

// A change of mine that a pulled deletion replaces, its row still here, whether the deletion is
// of that row or of one above it: its entry keeps every row the sync knows that the delete takes
// with the row, whole, as it stands here, parents first (sync_held.taken_with: a JSON list of
// {kind, id, data, values, rev, at}: values are the row's account values when it has any; rev and
// at the revision and update time, in Unix seconds when known, of the version the account held
// then, its deletion among `deletions` or else the one last settled here), so that applying mine
// again brings the whole of it back, sends each row as the account had it, past that version, and
// leaves to the account a row it took a later version of since.
void keepTakenWith(db::Connection &c, const QString &kind, const QString &clientId, const QHash<QString, SyncRecord> &deletions);

// After the delete of `record`'s row: the rows it took whose own deletions the account sent too
// are settled as those deletions would settle them. Returns those that nothing here held aside
// or refused, with their revisions: their own records have nothing left to do.
QHash<QString, qint64> settleDeletedWith(db::Connection &c, const SyncRecord &record, const QHash<QString, SyncRecord> &deletions,
                       const QList<SyncKeptCopy> &copied);

// After the delete, before what it took is marked synced: the rows kept (in an archive) leave
// this device as if never pulled. No deletion of theirs is pushed: the account keeps them for
// whoever else holds them, and the version the account holds (none for a row never sent or whose
// first revision it refused, nor for one whose own deletion is among `deletions`) is kept quietly
// (keepQuietly), written should the deleted row come back.
void settleKept(db::Connection &c, const QList<SyncKeptCopy> &copied, const QHash<QString, SyncRecord> &deletions);

// A pulled row that cannot stand here: its project, or a row it hangs from through a cascading
// reference, is gone here (no row, and a deletion of it filed here that the account did not
// refuse) or is itself such a row, at any depth. It is kept quietly (keepQuietly): in sync_held
// under the status kParked, never listed nor counted in any headline, its cursor passed. It is
// tried again whenever a cycle pulls or pushes what it names (its project or a parent, at any
// depth: SqlSyncLocalRepository::waitingIncoming), so it is written once that comes back, and it
// is forgotten only when the account's deletion of it arrives.
bool underGone(db::Connection &c, const QString &table, const SyncRecord &record);
void keepQuietly(db::Connection &c, const SyncRecord &record);

// A reference that a deletion empties (ON DELETE SET NULL) naming a row that is gone here (as
// above) is written empty, as that deletion left every row here that named it. Not a change of
// this device's: the account's value is kept in `accountValues` (under kEmptiedHere), which every
// push of the row sends while the row holds nothing there, and once the row it names is written
// here again (fillEmptiedReferences, for each pulled row written) the reference is written back
// as the account has it, again no change of this device's.
void emptyGoneReferences(db::Connection &c, const QString &table, QJsonObject &data, QJsonObject &accountValues);
void fillEmptiedReferences(db::Connection &c, const QString &table, const QJsonObject &data);
// Whether the row of `table` named by `clientId` is gone here (as above): only such a row can be
// named by a reference emptied here, so only its return needs fillEmptiedReferences.
bool goneHere(db::Connection &c, const QString &table, const QString &clientId);
// The account took these rows as pushed: a reference set here since it was emptied went out with
// the value set here, and the account's former value is history.
void settleEmptiedReferences(db::Connection &c, const QList<SyncedRevision> &taken);

// A task's path and depth are derived from the parent it stands under: a pulled task may carry
// the place its parent had where it was written, or its parent may have moved here since. The
// pulled task takes its place from its parent as it stands here (placePulledTask), and once
// written, a task whose place changed takes its subtree along (placeSubtreeAsPulled). Neither
// is a change of this device's: every device derives the same place from the same parents.
void placePulledTask(db::Connection &c, QJsonObject &data);
void placeSubtreeAsPulled(db::Connection &c, const QString &taskId);

// A task never stands under itself. Two devices moving each of two tasks under the other meet at
// the account as a loop; a pulled move that would close one here (nestsInItself) is not taken
// once the pull has ended (until then, the rest of it may move what stands in the way): the task
// keeps the parent and place it has here (keepStanding), and after the registry that standing is
// filed as this device's change on the account's version (fileStanding), at a revision past the
// move's, so that the account takes it over the move and every device after it ends without the
// loop. The device that made the move pulls that standing over its settled move while the
// account's move of the parent waits there as closing the loop (movedBack): its user is told.
bool nestsInItself(db::Connection &c, const QString &taskId, const QJsonObject &data);
SyncKeptMove keepStanding(db::Connection &c, const QString &taskId, QJsonObject &data);
void fileStanding(db::Connection &c, const SyncRecord &move);
std::optional<SyncKeptMove> movedBack(db::Connection &c, const QString &taskId, const QJsonObject &data);

// Bookkeeping, a task number reserved in a project, is nobody's change. Here it gives way to any
// change the account took since this device last synced, a deletion whatever its revision (the
// win rule); pulled, it replaces no change of this device's, which goes on over it. Either way
// every number reserved on any side stays reserved, as tasks may hold it that the other side
// has not had yet.

// Whether a project's change since it was last settled is only bookkeeping.
bool onlyBookkeeping(db::Connection &c, const QString &projectId);

// Whether a pulled project differs only in its task number from what this device's pending
// change of it started from.
bool pulledOnlyBookkeeping(db::Connection &c, const SyncRecord &record);

// Keeps this device's pending change of the project over pulled bookkeeping: it now starts from
// the account's version, goes out at a revision past it, and holds the number reserved there.
void keepOverBookkeeping(db::Connection &c, const SyncRecord &record);

// The task number this device reserved next in a project; nothing when the project is not here.
std::optional<qint64> reservedNumber(db::Connection &c, const QString &projectId);

// After a pulled project is written: a number reserved here that the account does not hold yet
// stays reserved, as a change of this device's made on the account's version. True when it did.
bool keepReservedNumber(db::Connection &c, const QString &projectId, qint64 reserved);

// A task written here that holds `number` in its project: the project's counter moves past it, so
// that this device never hands that number out again, as bookkeeping of this device's (pushed
// once a pull has reached the account's end). True when the counter moved.
bool reserveNumberOf(db::Connection &c, const QString &projectId, qint64 number);

// Whether a pulled version of the record waits here (a deletion waiting for its archive or for
// the rest of a pull, or a version this device cannot write yet): the account holds more than
// this device's bookkeeping was filed on, so that bookkeeping is not pushed over it.
bool pulledVersionWaits(db::Connection &c, const QString &kind, const QString &clientId);

} // namespace tovrin::sync_keeping
