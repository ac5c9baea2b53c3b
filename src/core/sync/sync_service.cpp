#include "core/sync/sync_service.h"

#include "core/sync/sync_usecases.h"
#include "core/utils/app_logger.h"

#include <algorithm>

namespace tovrin {
namespace {

void report(const SyncService::ProgressCallback &progress, const QString &stage, double fraction) {
    if (progress)
        progress(SyncProgress{stage, fraction, SyncUsecases::percentOf(fraction)});
}

// A refusal of a request that retrying the same request will not change.
bool isRefusal(const ApiFailure &failure) {
    return failure.kind() == ApiFailureKind::tooLarge || (failure.kind() != ApiFailureKind::unauthorized && !failure.isRetryable());
}

bool refusalBlamesTheRecord(const ApiFailure &failure) {
    return failure.kind() == ApiFailureKind::tooLarge || failure.status() == 422;
}

QString stageLabel(const QList<SyncRecord> &records) {
    auto any = [&](std::initializer_list<QStringView> kinds) {
        return std::any_of(records.begin(), records.end(), [&](const SyncRecord &r) {
            return std::find(kinds.begin(), kinds.end(), QStringView(r.kind)) != kinds.end();
        });
    };
    if (any({u"project"}))
        return QStringLiteral("Syncing projects…");
    if (any({u"task"}))
        return QStringLiteral("Syncing tasks…");
    if (any({u"scopePhase", u"projectScope"}))
        return QStringLiteral("Syncing roadmap…");
    if (any({u"projectTagCatalog", u"projectTag"}))
        return QStringLiteral("Syncing tags…");
    return QStringLiteral("Syncing records…");
}

// "“Fix login” was deleted from the account; its subtask “Write tests” was kept and
// moved to the top of “Website”." All of `moved` left the same deleted task.
QString keptMoveSentence(const QList<SyncKeptMove> &moved) {
    const auto quoted = [](const QString &name) { return u'\u201C' + name + u'\u201D'; };
    const SyncKeptMove &first = moved.first();
    QStringList names;
    for (const SyncKeptMove &m : moved)
        names << quoted(m.name);
    const QString last = names.takeLast();
    const QString listed = names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    const QString deleted = first.deletedName.isEmpty() ? QStringLiteral("A task") : quoted(first.deletedName);
    return deleted + QStringLiteral(" was deleted from the account; its ") +
           (moved.size() == 1 ? QStringLiteral("subtask ") + listed + QStringLiteral(" was") : QStringLiteral("subtasks ") + listed + QStringLiteral(" were")) +
           QStringLiteral(" kept and moved to ") +
           (first.placeName.isEmpty() ? QStringLiteral("the top of its project")
                                      : (first.topLevel ? QStringLiteral("the top of ") : QString()) + quoted(first.placeName)) +
           u'.';
}

// The rows a record stands under, or names where a row of an earlier kind is sent first: it
// goes to the account only after them. A project holds no record back: its records are the
// account's to weigh by the project, and it is always sent first. Each as (kind, clientId).
QList<QPair<QString, QString>> standsUnderKeys(const SyncRecord &r) {
    QList<QPair<QString, QString>> keys;
    if (r.isDeletion())
        return keys;
    for (const auto &[column, kind] : SyncUsecases::standingColumns())
        if (const QJsonValue v = r.data.value(column); v.isString() && v.toString() != r.clientId)
            keys.append({kind, v.toString()});
    return keys;
}

// Their ids.
QStringList standsUnder(const SyncRecord &r) {
    QStringList ids;
    for (const auto &key : standsUnderKeys(r))
        ids << key.second;
    return ids;
}

// A pulled move not taken here, as it would have nested the task inside itself.
QString stayedSentence(const SyncKeptMove &stayed) {
    return u'\u201C' + stayed.name + QStringLiteral("\u201D was not moved under \u201C") + stayed.placeName +
           QStringLiteral("\u201D: that would nest it inside itself.");
}

} // namespace

void SyncService::PushResult::add(const PushResult &other) {
    accepted += other.accepted;
    forbidden += other.forbidden;
    refused += other.refused;
    touched.unite(other.touched);
    offered.unite(other.offered);
    offeredAll = offeredAll || other.offeredAll;
    heldBack = heldBack || other.heldBack;
    notTaken.unite(other.notTaken);
}

QCoro::Task<SyncOutcome> SyncService::sync(ProgressCallback progress) {
    // Taken before the first wait: a resync or sign-in started while the state is read must
    // not see its cursor written back by this cycle.
    const quint64 generation = m_generation;
    auto reading = m_local->readState();
    const SyncSessionState start = co_await reading;
    if (!start.userId)
        co_return SyncOutcome{0, std::nullopt, true};
    try {
        report(progress, QStringLiteral("Preparing sync…"), 0.05);
        // What earlier cycles set aside is offered once, before the changes since.
        auto retrying = retrySetAside();
        PushResult pushed = co_await retrying;
        auto pushing = push(progress, false);
        pushed.add(co_await pushing);
        // The pull never depends on what the account made of the push: a refused change waits,
        // and the other devices' changes still arrive. A refused change is replaced by the
        // account's copy: pull from the beginning at once.
        if (m_aheadGeneration != generation)
            m_ahead.reset();
        if (pushed.forbidden > 0 && !m_ahead && start.cursor) {
            m_ahead = start.cursor;
            m_aheadGeneration = generation;
        }
        auto pulling = pull(pushed.forbidden > 0 ? std::nullopt : start.cursor, generation, pushed.touched, progress);
        PullResult pulled = co_await pulling;
        bool goingBack = false;
        if (!pulled.cut) {
            m_ahead.reset();
        } else if (m_ahead) {
            // Still going back for refused rows' copies: the cycle also pulls on from where
            // pulls had got to. Bookkeeping waits for this one to reach the account's end.
            goingBack = true;
            // Quiet: the bar has already shown this cycle's pull; it never runs backwards. Named,
            // as the pull holds it by reference across its waits.
            const ProgressCallback silent;
            auto pullingOn = pull(m_ahead, generation, {}, silent, false);
            const PullResult on = co_await pullingOn;
            if (on.cursor && m_aheadGeneration == m_generation)
                m_ahead = on.cursor;
            pulled.applied += on.applied;
            pulled.pulled += on.pulled;
            pulled.recovered += on.recovered;
            pulled.deferred = on.deferred;
            pulled.movedHere = pulled.movedHere || on.movedHere;
            pulled.cut = on.cut;
        }
        // What the pull moved aside here (a project key, a clashing name, a task number reserved
        // here, a change kept over another device's bookkeeping) goes out now, so that the other
        // devices see it in their next cycle instead of one later; so does bookkeeping held back
        // for the pull, unless the pull deleted its project or stopped before the account's end.
        // A push that fails now leaves them pending for the next cycle; the pull went through.
        // A move the account refuses comes back as the account has it, as any refused change.
        if (pulled.movedHere || pushed.heldBack) {
            const ProgressCallback quiet;
            try {
                auto pushingMoves = push(quiet, !pulled.cut);
                const PushResult moves = co_await pushingMoves;
                if (moves.forbidden > 0) {
                    if (!m_ahead && pulled.cursor) {
                        m_ahead = pulled.cursor;
                        m_aheadGeneration = generation;
                    }
                    auto restoring = pull(std::nullopt, generation, {}, quiet);
                    co_await restoring;
                }
            } catch (const ApiFailure &) {
            }
        }
        auto noting = noteRefusals(pushed);
        co_await noting;
        auto storing = storeIfCurrent(generation, [](const SyncSessionState &s) {
            return s.copyWith(std::nullopt, false, QDateTime::currentDateTime());
        });
        co_await storing;
        report(progress, QStringLiteral("Sync complete"), 1.0);
        SyncOutcome outcome{pulled.deferred, std::nullopt, false, pulled.recovered};
        outcome.pullCut = pulled.cut || goingBack;
        if (!pushed.refused.isEmpty()) {
            outcome.pushRefusal = pushed.refused.first().second;
            outcome.refused = int(pushed.refused.size());
        }
        co_return outcome;
    } catch (const ApiFailure &failure) {
        co_return SyncOutcome{0, failure, false};
    }
}

QCoro::Task<SyncService::PushResult> SyncService::push(const ProgressCallback &progress, bool pullEnded) {
    auto counting = m_local->pendingCount();
    const qint64 total = co_await counting;
    PushResult result;
    // Refused changes stay pending: a later pass of this cycle reads them again but does not
    // send them again. They are put behind the others, so a pass reads what waits behind them,
    // in this cycle or the next, however many are refused.
    QSet<QString> refusedHere;
    // What this device holds that the account did not take, read when a row names another, and
    // again after the account took something.
    bool listedRead = false;
    // Ids sent in this push: a row waits for its parent's first sending only; a parent the
    // account answers neither way (it holds a later version) does not hold it back again.
    QSet<QString> sentBefore;
    const bool gatherOffers = !m_refusals.isEmpty();
    for (int pass = 0; pass < SyncUsecases::kMaxPasses; ++pass) {
        auto reading = m_local->pendingRecords(SyncUsecases::kPushPassLimit);
        QList<SyncRecord> records = SyncUsecases::inDependencyOrder(co_await reading);
        const bool full = records.size() >= SyncUsecases::kPushPassLimit;
        result.offeredAll = result.offeredAll || !full;
        if (!pullEnded && records.removeIf([](const SyncRecord &r) { return r.bookkeeping; }) > 0)
            result.heldBack = true;
        if (!refusedHere.isEmpty())
            records.removeIf([&](const SyncRecord &r) { return refusedHere.contains(r.label()); });
        // A row never goes to the account before what it stands under: the account weighs each
        // record alone, and a row it takes under one it refuses would wait on every other device
        // for ever. It follows in a later pass; under a row the account did not take, it is listed
        // with it instead (told, kept here, offered again by "Try again").
        bool waitedHere = false;
        QList<SyncedRevision> listedWith;
        // Rows that wait for a change this pass did not read: put behind it, so that a later pass
        // reads it first, and a full pass of such rows never stops the push.
        QList<QPair<QString, QString>> waitBehind;
        {
            QSet<QString> sentHere;
            bool names = false;
            for (const SyncRecord &r : std::as_const(records)) {
                if (!r.isDeletion())
                    sentHere.insert(r.clientId);
                names = names || !standsUnder(r).isEmpty();
            }
            if (names && !listedRead) {
                auto reading = m_local->notTakenHere();
                result.notTaken = co_await reading;
                listedRead = true;
            }
            QSet<QString> refusedIds;
            for (const auto &[r, failure] : std::as_const(result.refused))
                refusedIds.insert(r.clientId);
            // A pass reads only so many changes: what a row stands under may wait behind them (a
            // change the account refused before, put behind), across cycles too.
            QSet<QString> pendingElsewhere;
            if (full) {
                QList<QPair<QString, QString>> keys;
                QSet<QString> asked;
                for (const SyncRecord &r : std::as_const(records))
                    for (const auto &key : standsUnderKeys(r))
                        if (!sentHere.contains(key.second) && !sentBefore.contains(key.second) && !result.notTaken.contains(key.second) &&
                            !asked.contains(key.second)) {
                            asked.insert(key.second);
                            keys.append(key);
                        }
                if (!keys.isEmpty()) {
                    auto versions = m_local->localVersionsOf(keys);
                    const QHash<QString, LocalVersion> found = co_await versions;
                    for (const auto &[kind, id] : std::as_const(keys))
                        if (found.value(kind + u'/' + id).pending)
                            pendingElsewhere.insert(id);
                }
            }
            records.removeIf([&](const SyncRecord &r) {
                const QStringList parents = standsUnder(r);
                if (std::any_of(parents.cbegin(), parents.cend(), [&](const QString &id) { return result.notTaken.contains(id); })) {
                    listedWith.append({r.clientId, r.kind, r.rev});
                    return true;
                }
                if (std::any_of(parents.cbegin(), parents.cend(), [&](const QString &id) { return pendingElsewhere.contains(id); })) {
                    waitBehind.append({r.kind, r.clientId});
                    waitedHere = true;
                    return true;
                }
                const bool waits = std::any_of(parents.cbegin(), parents.cend(),
                                               [&](const QString &id) {
                                                   return (sentHere.contains(id) && !sentBefore.contains(id)) || refusedIds.contains(id);
                                               });
                waitedHere = waitedHere || waits;
                return waits;
            });
        }
        if (!listedWith.isEmpty()) {
            for (const SyncedRevision &r : std::as_const(listedWith))
                result.notTaken.insert(r.clientId);
            auto listing = m_local->markForbidden(listedWith);
            co_await listing;
        }
        if (!waitBehind.isEmpty()) {
            auto queueing = m_local->putBehind(waitBehind);
            co_await queueing;
        }
        if (records.isEmpty()) {
            if (!listedWith.isEmpty() || !waitBehind.isEmpty())
                continue;
            break;
        }
        for (const SyncRecord &r : std::as_const(records))
            sentBefore.insert(r.clientId);
        if (gatherOffers)
            for (const SyncRecord &r : std::as_const(records))
                result.offered.insert(r.label());
        if (total > 0) {
            const double ratio = std::clamp(double(result.accepted) / double(total), 0.0, 1.0);
            report(progress, QStringLiteral("Uploading changes (%1/%2)…").arg(result.accepted).arg(total), 0.05 + 0.40 * ratio);
        }
        PushResult passResult;
        for (const QList<SyncRecord> &batch : SyncUsecases::batch(records)) {
            auto sending = pushBatch(batch);
            passResult.add(co_await sending);
        }
        QList<QPair<QString, QString>> behind;
        for (const auto &[r, failure] : std::as_const(passResult.refused)) {
            refusedHere.insert(r.label());
            behind.append({r.kind, r.clientId});
        }
        auto queueing = m_local->putBehind(std::move(behind));
        co_await queueing;
        const int accepted = passResult.accepted;
        // A row listed here that the account took now is no longer, and what was listed with it
        // is pending again (see markSynced): a later pass reads what is listed anew.
        if (accepted > 0)
            listedRead = false;
        result.add(passResult);
        if (accepted == 0 && !waitedHere && listedWith.isEmpty())
            break;
    }
    co_return result;
}

QCoro::Task<SyncService::PushResult> SyncService::pushBatch(QList<SyncRecord> batch) {
    if (batch.size() == 1 && !batch.first().toJsonBytes()) {
        // Cannot be sent at all; keeping it would stop every later push at the same record.
        const SyncRecord &r = batch.first();
        AppLogger::warn(QStringLiteral("sync: a ") + SyncUsecases::logText(r.kind) + QStringLiteral(" record cannot be written as JSON; quarantining it"));
        auto settling = m_local->settle(r.kind, r.clientId, r.rev, QStringLiteral("It could not be prepared for sending."));
        co_await settling;
        PushResult result;
        result.notTaken.insert(r.clientId);
        co_return result;
    }
    std::optional<ApiFailure> refusal;
    try {
        auto sending = send(batch);
        co_return co_await sending;
    } catch (const ApiFailure &failure) {
        if (!isRefusal(failure))
            throw;
        refusal = failure;
    }
    // A refusal of the whole request is no verdict on any record. Alone, a record is to blame
    // only for a 413 or 422; any other refusal leaves it pending, offered again next cycle.
    if (batch.size() == 1) {
        PushResult result;
        if (refusalBlamesTheRecord(*refusal)) {
            auto aside = setAside(batch.first(), *refusal);
            co_await aside;
            result.notTaken.insert(batch.first().clientId);
        } else {
            result.refused.append({batch.first(), *refusal});
        }
        co_return result;
    }
    // Each record alone. A 413 or 422 blames its record only when others of the same split went
    // through or were refused otherwise; when every one is refused alike, the account refuses the
    // push itself, and every change waits, pending.
    PushResult result;
    bool wentThrough = false;
    QList<QPair<SyncRecord, ApiFailure>> refused;
    for (const SyncRecord &r : batch) {
        if (!r.toJsonBytes()) {
            auto alone = pushBatch({r});
            result.add(co_await alone);
            continue;
        }
        try {
            auto sending = send({r});
            result.add(co_await sending);
            wentThrough = true;
        } catch (const ApiFailure &failure) {
            if (!isRefusal(failure))
                throw;
            refused.append({r, failure});
        }
    }
    const bool alike = std::all_of(refused.cbegin(), refused.cend(), [&](const auto &refusal) {
        return refusal.second.status() == refused.first().second.status() && refusal.second.kind() == refused.first().second.kind();
    });
    QStringList kinds;
    int blamed = 0;
    for (const auto &[r, failure] : std::as_const(refused)) {
        if ((!wentThrough && alike) || !refusalBlamesTheRecord(failure)) {
            result.refused.append({r, failure});
            continue;
        }
        auto aside = setAside(r, failure);
        co_await aside;
        result.notTaken.insert(r.clientId);
        ++blamed;
        const QString kind = SyncUsecases::logText(r.kind);
        if (!kinds.contains(kind))
            kinds << kind;
    }
    if (blamed > 0)
        AppLogger::warn(QStringLiteral("sync: the server refused %1 record(s) that others of their batch went past — kinds ").arg(blamed) +
                        kinds.join(QStringLiteral(", ")) + QStringLiteral("; set aside to try again"));
    co_return result;
}

QCoro::Task<> SyncService::noteRefusals(const PushResult &pushed) {
    const auto statusOf = [](const ApiFailure &failure) { return failure.status().value_or(-1); };
    // Everything sent was refused alike: the account refuses this device's push, not a record.
    const bool everything = pushed.refused.size() > 1 && pushed.accepted == 0 && pushed.forbidden == 0 &&
                            std::all_of(pushed.refused.cbegin(), pushed.refused.cend(), [&](const auto &refusal) {
                                return statusOf(refusal.second) == statusOf(pushed.refused.first().second);
                            });
    QHash<QString, RefusalCount> counts;
    // A change this cycle did not offer waits behind others and keeps its count; when every
    // pending change was offered, one not offered is no longer pending.
    if (!pushed.offeredAll)
        for (auto it = m_refusals.cbegin(); it != m_refusals.cend(); ++it)
            if (!pushed.offered.contains(it.key()))
                counts.insert(it.key(), it.value());
    QList<QPair<SyncRecord, ApiFailure>> listing;
    for (const auto &[r, failure] : pushed.refused) {
        const RefusalCount before = m_refusals.value(r.label());
        const bool same = before.status == statusOf(failure);
        const RefusalCount now{statusOf(failure), same ? before.cycles + 1 : 1, !everything || (same && before.lone)};
        counts.insert(r.label(), now);
        if (now.lone && now.cycles >= kRefusalsBeforeListing)
            listing.append({r, failure});
    }
    m_refusals = std::move(counts);
    if (!pushed.refused.isEmpty())
        AppLogger::warn(QStringLiteral("sync: the account refused %1 change(s) sent alone (%2)%3; they stay pending")
                            .arg(pushed.refused.size())
                            .arg(statusOf(pushed.refused.first().second))
                            .arg(everything ? QStringLiteral(", every one alike") : QString()));
    for (const auto &[r, failure] : std::as_const(listing)) {
        auto declining = m_local->decline(r.kind, r.clientId, r.rev, SyncUsecases::refusalReason(failure));
        co_await declining;
    }
}

QCoro::Task<SyncService::PushResult> SyncService::send(QList<SyncRecord> batch) {
    auto sending = m_remote->push(batch);
    const QList<SyncPushOutcome> outcomes = co_await sending;
    // A verdict counts only for a record of this batch and the revision that was sent.
    QHash<QString, qint64> sent;
    QSet<QString> bookkeeping;
    for (const SyncRecord &r : batch) {
        sent.insert(r.label(), r.rev);
        if (r.bookkeeping)
            bookkeeping.insert(r.label());
    }
    QList<SyncedRevision> applied;
    QList<SyncedRevision> refused;
    QList<SyncedRevision> dropped;
    int strays = 0;
    for (const SyncPushOutcome &o : outcomes) {
        const QString label = o.kind + u'/' + o.clientId;
        const auto it = sent.constFind(label);
        if (it == sent.constEnd() || *it != o.rev) {
            ++strays;
            continue;
        }
        if (o.applied)
            applied.append({o.clientId, o.kind, o.rev, bookkeeping.contains(label)});
        // Bookkeeping is nobody's change (a viewer's device reserves numbers too): refused, it is
        // dropped unlisted and the row goes back to the account's version. A device the account
        // refuses the project hands out none of its numbers.
        else if (o.forbidden && bookkeeping.contains(label))
            dropped.append({o.clientId, o.kind, o.rev});
        else if (o.forbidden)
            refused.append({o.clientId, o.kind, o.rev});
    }
    auto dropping = m_local->dropBookkeeping(dropped);
    co_await dropping;
    if (strays > 0)
        AppLogger::warn(QStringLiteral("sync: %1 verdict(s) named no record of the batch at its revision; ignored").arg(strays));
    auto settling = m_local->markForbidden(refused);
    co_await settling;
    auto marking = m_local->markSynced(applied);
    co_await marking;
    PushResult result{int(applied.size()), int(refused.size())};
    for (const SyncedRevision &r : std::as_const(refused))
        result.notTaken.insert(r.clientId);
    if (!applied.isEmpty())
        for (const SyncRecord &r : batch)
            SyncUsecases::addRelated(result.touched, r);
    co_return result;
}

QCoro::Task<> SyncService::setAside(const SyncRecord &r, const ApiFailure &failure) {
    QString reason = QStringLiteral("The account refused it.");
    if (failure.kind() == ApiFailureKind::tooLarge)
        reason = QStringLiteral("It is too large to sync.");
    else if (failure.status() == 422)
        reason = QStringLiteral("The account could not accept it.");
    auto settling = m_local->settle(r.kind, r.clientId, r.rev, reason);
    co_await settling;
}

QCoro::Task<SyncService::PushResult> SyncService::retrySetAside() {
    auto reading = m_local->setAside(SyncUsecases::kBatchRecords);
    const QList<SyncRecord> records = co_await reading;
    if (records.isEmpty())
        co_return PushResult{};
    try {
        auto sending = send(SyncUsecases::inDependencyOrder(records));
        co_return co_await sending;
    } catch (const ApiFailure &failure) {
        if (!isRefusal(failure))
            throw;
    }
    co_return PushResult{};
}

QCoro::Task<SyncService::PullResult> SyncService::pull(std::optional<SyncCursor> cursor, quint64 generation, QSet<QString> touched,
                                                       const ProgressCallback &progress, bool stores) {
    PullResult result;
    QStringList waitingKinds;
    QString firstDetail;
    const auto note = [&](const QList<SyncHoldRequest> &outstanding) {
        for (const SyncHoldRequest &h : outstanding) {
            const QString kind = SyncUsecases::logText(h.record.kind);
            if (!waitingKinds.contains(kind))
                waitingKinds << kind;
            if (firstDetail.isEmpty())
                firstDetail = h.detail;
        }
    };
    // The account's deletions, from every page of this pull so far, and those kept aside by an
    // earlier one: a deletion that came after them on the account takes their rows as theirs.
    PullDeletions deletions;
    {
        auto readingHeld = m_local->waitingDeletions();
        const QList<SyncRecord> held = co_await readingHeld;
        for (const SyncRecord &d : held)
            deletions.deleted.insert(d.label(), d);
    }
    // A pull cut at its page limit has more to bring, in a later cycle.
    bool reachedEnd = false;
    // Deletions under one that waits for the pull's end: that one's delete settles them there.
    // Not kept aside, so the cursor stays where it was until the pull's end has settled them.
    QList<SyncRecord> leftToEnd;
    for (int n = 1; n <= SyncUsecases::kMaxPages; ++n) {
        auto pulling = m_remote->pull(cursor);
        const SyncPullPage page = co_await pulling;
        reachedEnd = page.records.isEmpty() || !page.hasMore || !page.cursor;
        if (page.records.isEmpty())
            break;
        result.pulled += int(page.records.size());
        const double fraction = page.hasMore ? 0.45 + 0.5 * double(n) / double(n + 2) : 0.95;
        const int percent = std::clamp(SyncUsecases::percentOf(fraction), 45, 98);
        if (progress)
            progress(SyncProgress{stageLabel(page.records) + QStringLiteral(" (%1 records)").arg(result.pulled), fraction, percent});
        // What is not written is kept in the database before the cursor moves past it.
        for (const SyncRecord &r : page.records) {
            SyncUsecases::addRelated(touched, r);
            if (r.isDeletion())
                deletions.deleted.insert(r.label(), r);
        }
        // The last page a cut pull takes has more after it too: the next cycle brings them.
        deletions.morePages = page.hasMore && page.cursor;
        deletions.onPage = true;
        // A deletion in a project whose deletion already waits goes to the pull's end unwritten,
        // as the write would leave it: that project's delete settles it there.
        QList<SyncRecord> records = page.records;
        if (!deletions.waiting.isEmpty())
            records.removeIf([&](const SyncRecord &r) {
                const bool under = r.isDeletion() && r.kind != QStringLiteral("project") && r.projectId &&
                                   deletions.waiting.contains(QStringLiteral("project/") + *r.projectId);
                if (under)
                    leftToEnd.append(r);
                return under;
            });
        auto applying = applyAndKeep(std::move(records), deletions);
        const ApplyResult applied = co_await applying;
        result.applied += applied.applied;
        result.recovered += applied.recovered;
        result.movedHere = result.movedHere || applied.movedHere;
        note(applied.outstanding);
        deletions.waiting += applied.waitingForPull;
        leftToEnd += applied.underWaiting;
        cursor = page.cursor;
        if (stores && page.cursor && leftToEnd.isEmpty()) {
            const SyncCursor c = *page.cursor;
            auto storing = storeIfCurrent(generation, [c](const SyncSessionState &s) { return s.copyWith(c); });
            co_await storing;
        }
        if (!page.hasMore || !page.cursor)
            break;
    }
    // What is kept aside, from this cycle's pages or earlier cycles, is tried once, and only a
    // record whose project or parent this cycle pulled or pushed, or that the user asked for: a
    // cycle costs little however much waits, and no page pays for the pages before it. A
    // deletion waits on this device's own folder, which no pull touches, or for the rest of its
    // pull: every cycle tries them.
    {
        QList<SyncRecord> held;
        if (!touched.isEmpty() || !m_retryAsked.isEmpty()) {
            auto readingHeld = m_local->waitingIncoming(touched, std::exchange(m_retryAsked, {}));
            held = co_await readingHeld;
        }
        auto readingDeletions = m_local->waitingDeletions();
        const QList<SyncRecord> waitingDeletions = co_await readingDeletions;
        QSet<QString> inHeld;
        for (const SyncRecord &r : std::as_const(leftToEnd))
            inHeld.insert(r.label());
        held.removeIf([&inHeld](const SyncRecord &h) { return inHeld.contains(h.label()); });
        for (const SyncRecord &h : std::as_const(held))
            inHeld.insert(h.label());
        for (const SyncRecord &d : waitingDeletions)
            if (!inHeld.contains(d.label()))
                held.append(d);
        const bool anyLeftToEnd = !leftToEnd.isEmpty();
        held.append(std::move(leftToEnd));
        deletions.onPage = false;
        deletions.morePages = !reachedEnd;
        deletions.ended = true;
        result.cut = !reachedEnd;
        result.cursor = cursor;
        // Held deletions are the account's too, whichever pull brought them.
        for (const SyncRecord &d : waitingDeletions)
            deletions.deleted.insert(d.label(), d);
        // Those that would keep rows go first, so that each takes in one delete what waited
        // under it; the rest then find their rows gone.
        QList<SyncRecord> first;
        QList<SyncRecord> rest;
        for (SyncRecord &h : held)
            (deletions.waiting.contains(h.label()) ? first : rest).append(std::move(h));
        held.clear();
        deletions.waiting.clear();
        QHash<QString, qint64> settled;
        for (QList<SyncRecord> *pass : {&first, &rest}) {
            QList<SyncRecord> &records = *pass;
            // Those the deletions before them settled have nothing left to write.
            if (!settled.isEmpty())
                records.removeIf([&settled](const SyncRecord &r) { return r.isDeletion() && settled.value(r.label(), -1) >= r.rev; });
            if (records.isEmpty())
                continue;
            auto applying = applyAndKeep(records, deletions);
            const ApplyResult applied = co_await applying;
            settled.insert(applied.settledWith);
            result.applied += applied.applied;
            result.recovered += applied.recovered;
            result.movedHere = result.movedHere || applied.movedHere;
            note(applied.outstanding);
        }
        // What was left to the end is written, settled or kept aside by now.
        if (stores && anyLeftToEnd && cursor) {
            const SyncCursor c = *cursor;
            auto storing = storeIfCurrent(generation, [c](const SyncSessionState &s) { return s.copyWith(c); });
            co_await storing;
        }
    }
    auto counting = m_local->waitingIncomingCount();
    result.deferred = co_await counting;
    // One line a cycle, however many records wait.
    if (result.deferred > 0 && !waitingKinds.isEmpty())
        AppLogger::warn(QStringLiteral("sync: %1 pulled record(s) kept aside to try again — kinds ").arg(result.deferred) +
                        waitingKinds.join(QStringLiteral(", ")) +
                        (firstDetail.isEmpty() ? QString() : QStringLiteral("; first: ") + firstDetail));
    co_return result;
}

QCoro::Task<SyncService::ApplyResult> SyncService::applyAndKeep(QList<SyncRecord> records, const PullDeletions &pulled) {
    auto applying = applyAll(std::move(records), pulled);
    ApplyResult applied = co_await applying;
    auto holding = m_local->holdIncoming(applied.outstanding + applied.refused);
    co_await holding;
    co_return applied;
}

QCoro::Task<std::optional<QString>> SyncService::keepFirst(const SyncKeptWork &work) {
    const bool project = work.deletion.kind == QStringLiteral("project");
    // Without a keeper, a project goes with what it holds; anything else waits.
    if (project ? !m_keepBeforeDeletion : !m_keepRecords)
        co_return project ? std::nullopt : std::optional<QString>(QStringLiteral("It waits until this device's unsynced work in it is kept."));
    try {
        auto keeping = project ? m_keepBeforeDeletion(work) : m_keepRecords(work);
        co_return co_await keeping;
    } catch (...) {
        AppLogger::warn((project ? QStringLiteral("sync: what a deleted project holds of this device could not be kept — ")
                                 : QStringLiteral("sync: unsynced work a deletion would take could not be kept — ")) +
                        AppLogger::describe(std::current_exception()));
    }
    co_return project ? QStringLiteral("Its unsynced changes and files on this device could not be kept yet, so it stays here until they can be.")
                      : QStringLiteral("This device's unsynced work in it could not be kept yet, so it stays here until it can be.");
}

QCoro::Task<SyncService::ApplyResult> SyncService::applyAll(QList<SyncRecord> records, const PullDeletions &pulled) {
    const QList<SyncRecord> ordered = SyncUsecases::deletesLast(SyncUsecases::inDependencyOrder(std::move(records)));
    QList<QPair<QString, QString>> keys;
    keys.reserve(ordered.size());
    for (const SyncRecord &r : ordered)
        keys.append({r.kind, r.clientId});
    auto reading = m_local->localVersionsOf(keys);
    const QHash<QString, LocalVersion> versions = co_await reading;
    // A record that loses here is checked again inside the write; one that wins here may still
    // lose there. Refused local changes are decided there too, also at the account's revision
    // (another device's change may hold the number mine was refused at).
    QList<SyncRecord> waiting;
    for (const SyncRecord &r : ordered) {
        const auto it = versions.constFind(r.label());
        if (it == versions.constEnd() || SyncUsecases::remoteWins(r, *it) || it->rev > r.rev || it->refused ||
            SyncUsecases::tiesPending(r, *it))
            waiting.append(r);
    }
    ApplyResult result;
    QList<SyncHoldRequest> keptBack;
    // A deletion takes only what the account deleted, as the pull tells it; the rest is kept
    // first, or the deletion waits.
    SyncKeeping keeping{pulled.deleted, {}, {}, {}, pulled.morePages, pulled.waiting, pulled.ended};
    QList<SyncHoldRequest> failed;
    // The first pass, then retry passes while one still writes or keeps something.
    while (!waiting.isEmpty()) {
        auto writing = m_local->applyRemoteAll(waiting, keeping);
        const QList<SyncApplyOutcome> outcomes = co_await writing;
        QList<SyncRecord> next;
        failed.clear();
        bool keptSome = false;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            const SyncApplyOutcome &o = outcomes[i];
            switch (o.result) {
            case SyncApplyResult::Applied:
                ++result.applied;
                result.settledWith.insert(o.settledWith);
                result.recovered += o.wasHeld ? 1 : 0;
                result.movedHere = result.movedHere || o.movedHere;
                if (!o.moved.isEmpty() && m_keptNotice)
                    m_keptNotice(keptMoveSentence(o.moved));
                if (o.stayed) {
                    AppLogger::info(QStringLiteral("sync: a pulled task move was not taken: it would nest the task inside itself"));
                    if (m_keptNotice)
                        m_keptNotice(stayedSentence(*o.stayed));
                }
                if (o.undone) {
                    AppLogger::info(QStringLiteral("sync: a task move settled here was undone: another device did not take it, "
                                                   "as it would nest the task inside itself there"));
                    if (m_keptNotice)
                        m_keptNotice(stayedSentence(*o.undone));
                }
                break;
            case SyncApplyResult::Skipped:
                // A change of mine kept over pulled bookkeeping goes out in this cycle.
                result.movedHere = result.movedHere || o.movedHere;
                break;
            case SyncApplyResult::Refused:
                result.refused.append({waiting[i], SyncHeldEntry::Status::Refused, o.reason});
                break;
            case SyncApplyResult::Failed:
                if (o.parked) {
                    // Kept quietly, not listed: the next pass tries it again, as what it hangs
                    // from may be written in this one.
                    next.append(waiting[i]);
                } else if (o.untilPullEnds && o.underWaiting && pulled.onPage) {
                    result.underWaiting.append(waiting[i]);
                } else if (o.untilPullEnds) {
                    keptBack.append({waiting[i], SyncHeldEntry::Status::Waiting, o.reason});
                    if (!o.underWaiting)
                        result.waitingForPull.insert(waiting[i].label());
                } else if (o.keep) {
                    auto asking = keepFirst(*o.keep);
                    if (const std::optional<QString> why = co_await asking) {
                        keptBack.append({waiting[i], SyncHeldEntry::Status::Waiting, *why});
                        break;
                    }
                    for (const SyncKeptCopy &copy : o.keep->copies)
                        keeping.kept.insert(copy.kind + u'/' + copy.clientId, copy.rev);
                    for (const SyncKeptFile &file : o.keep->files)
                        keeping.keptFiles.insert(file.id);
                    keeping.approved.insert(waiting[i].label());
                    keptSome = true;
                    next.append(waiting[i]);
                } else {
                    next.append(waiting[i]);
                    failed.append({waiting[i], SyncHeldEntry::Status::Waiting, o.reason, o.detail});
                }
                break;
            }
        }
        const bool progressed = keptSome || next.size() < waiting.size();
        waiting = std::move(next);
        if (!progressed || waiting.isEmpty())
            break;
    }
    result.outstanding = std::move(failed) + keptBack;
    co_return result;
}

QCoro::Task<> SyncService::storeIfCurrent(quint64 generation, std::function<SyncSessionState(const SyncSessionState &)> change) {
    if (generation != m_generation)
        co_return;
    auto reading = m_local->readState();
    const SyncSessionState current = co_await reading;
    if (generation != m_generation)
        co_return;
    auto writing = m_local->writeState(change(current));
    co_await writing;
}

QCoro::Task<SyncSessionState> SyncService::state() {
    auto reading = m_local->readState();
    co_return co_await reading;
}

QCoro::Task<qint64> SyncService::pendingCount() {
    auto counting = m_local->pendingCount();
    co_return co_await counting;
}

QCoro::Task<QString> SyncService::changeMark() {
    auto reading = m_local->changeMark();
    co_return co_await reading;
}

QCoro::Task<> SyncService::prepareClaim(QString userId) {
    ++m_generation;
    auto claiming = m_local->claimFor(std::move(userId));
    co_await claiming;
}

QCoro::Task<bool> SyncService::ownedByAnother(QString userId) {
    auto reading = m_local->readState();
    const SyncSessionState stored = co_await reading;
    co_return !userId.isEmpty() && stored.userId && !stored.userId->isEmpty() && *stored.userId != userId;
}

QCoro::Task<bool> SyncService::claimUnlessOwner(QString userId) {
    if (userId.isEmpty())
        co_return false;
    auto reading = m_local->readState();
    const SyncSessionState stored = co_await reading;
    // Another account's data goes to this one only through a sign-in the user chose.
    if (stored.userId && !stored.userId->isEmpty())
        co_return false;
    auto claiming = prepareClaim(std::move(userId));
    co_await claiming;
    AppLogger::info(QStringLiteral("sync: local data no account owned handed to the signed-in account"));
    co_return true;
}

QCoro::Task<> SyncService::forgetCursor() {
    ++m_generation;
    auto reading = m_local->readState();
    const SyncSessionState stored = co_await reading;
    auto writing = m_local->writeState(stored.copyWith(std::nullopt, true));
    co_await writing;
}

void SyncService::retryIncoming(const QString &kind, const QString &clientId) { m_retryAsked.insert(kind + u'/' + clientId); }

QCoro::Task<> SyncService::signOut() {
    ++m_generation;
    auto writing = m_local->writeState(SyncSessionState{});
    co_await writing;
}

} // namespace tovrin
