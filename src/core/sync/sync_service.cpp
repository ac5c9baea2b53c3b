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

QString labels(const QList<SyncRecord> &records) {
    QStringList out;
    for (const SyncRecord &r : records)
        out << r.label();
    return out.join(QStringLiteral(", "));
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

} // namespace

QCoro::Task<SyncOutcome> SyncService::sync(ProgressCallback progress) {
    auto reading = m_local->readState();
    const SyncSessionState start = co_await reading;
    if (!start.userId)
        co_return SyncOutcome{0, std::nullopt, true};
    const quint64 generation = m_generation;
    try {
        report(progress, QStringLiteral("Preparing sync…"), 0.05);
        auto pushing = push(progress);
        co_await pushing;
        auto pulling = pull(start.cursor, generation, progress);
        const PullResult pulled = co_await pulling;
        auto storing = storeIfCurrent(generation, [](const SyncSessionState &s) {
            return s.copyWith(std::nullopt, false, QDateTime::currentDateTime());
        });
        co_await storing;
        report(progress, QStringLiteral("Sync complete"), 1.0);
        co_return SyncOutcome{pulled.deferred, std::nullopt, false};
    } catch (const ApiFailure &failure) {
        co_return SyncOutcome{0, failure, false};
    }
}

QCoro::Task<int> SyncService::push(const ProgressCallback &progress) {
    auto counting = m_local->pendingCount();
    const qint64 total = co_await counting;
    int accepted = 0;
    for (int pass = 0; pass < SyncUsecases::kMaxPasses; ++pass) {
        auto reading = m_local->pendingRecords(SyncUsecases::kPushPassLimit);
        const QList<SyncRecord> records = SyncUsecases::inDependencyOrder(co_await reading);
        if (records.isEmpty())
            break;
        if (total > 0) {
            const double ratio = std::clamp(double(accepted) / double(total), 0.0, 1.0);
            report(progress, QStringLiteral("Uploading changes (%1/%2)…").arg(accepted).arg(total), 0.05 + 0.40 * ratio);
        }
        int passAccepted = 0;
        for (const QList<SyncRecord> &batch : SyncUsecases::batch(records)) {
            auto sending = pushBatch(batch);
            passAccepted += co_await sending;
        }
        accepted += passAccepted;
        if (passAccepted == 0)
            break;
    }
    co_return accepted;
}

QCoro::Task<int> SyncService::pushBatch(QList<SyncRecord> batch) {
    QList<SyncPushOutcome> outcomes;
    std::optional<ApiFailure> refusal;
    if (batch.size() == 1 && !batch.first().toJsonBytes()) {
        // Cannot be sent at all; keeping it would stop every later push at the same record.
        AppLogger::warn(QStringLiteral("sync: ") + batch.first().label() + QStringLiteral(" cannot be written as JSON; quarantining it"));
        auto settling = m_local->settle(batch.first().kind, batch.first().clientId);
        co_await settling;
        co_return 0;
    }
    try {
        auto sending = m_remote->push(batch);
        outcomes = co_await sending;
    } catch (const ApiFailure &failure) {
        if (failure.kind() == ApiFailureKind::unauthorized || (failure.isRetryable() && failure.kind() != ApiFailureKind::tooLarge))
            throw;
        refusal = failure;
    }
    if (refusal) {
        if (batch.size() == 1) {
            const SyncRecord &r = batch.first();
            AppLogger::warn(QStringLiteral("sync: server refused ") + r.label() + QStringLiteral(" (") +
                            apiFailureKindName(refusal->kind()) + QStringLiteral("); quarantining it"));
            auto settling = m_local->settle(r.kind, r.clientId);
            co_await settling;
            co_return 0;
        }
        int accepted = 0;
        for (const SyncRecord &r : batch) {
            auto alone = pushBatch({r});
            accepted += co_await alone;
        }
        co_return accepted;
    }
    QList<SyncedRevision> applied;
    QSet<QString> refused;
    for (const SyncPushOutcome &o : outcomes) {
        if (o.applied)
            applied.append({o.clientId, o.kind, o.rev});
        else if (o.forbidden)
            refused.insert(o.kind + u'/' + o.clientId);
    }
    if (!refused.isEmpty()) {
        QList<SyncedRevision> own;
        for (const SyncRecord &r : batch)
            if (refused.contains(r.label()))
                own.append({r.clientId, r.kind, r.rev});
        auto settling = m_local->markSynced(own);
        co_await settling;
    }
    auto marking = m_local->markSynced(applied);
    co_await marking;
    co_return int(applied.size());
}

QCoro::Task<SyncService::PullResult> SyncService::pull(std::optional<SyncCursor> cursor, quint64 generation,
                                                       const ProgressCallback &progress) {
    PullResult result;
    QList<SyncRecord> carried;
    for (int n = 1; n <= SyncUsecases::kMaxPages; ++n) {
        auto pulling = m_remote->pull(cursor);
        const SyncPullPage page = co_await pulling;
        if (page.records.isEmpty())
            break;
        result.pulled += int(page.records.size());
        const double fraction = page.hasMore ? 0.45 + 0.5 * double(n) / double(n + 2) : 0.95;
        const int percent = std::clamp(SyncUsecases::percentOf(fraction), 45, 98);
        if (progress)
            progress(SyncProgress{stageLabel(page.records) + QStringLiteral(" (%1 records)").arg(result.pulled), fraction, percent});
        QList<SyncRecord> toApply = carried;
        toApply.append(page.records);
        auto applying = applyAll(std::move(toApply));
        ApplyResult applied = co_await applying;
        result.applied += applied.applied;
        carried = std::move(applied.outstanding);
        cursor = page.cursor;
        if (carried.isEmpty() && page.cursor) {
            const SyncCursor c = *page.cursor;
            auto storing = storeIfCurrent(generation, [c](const SyncSessionState &s) { return s.copyWith(c); });
            co_await storing;
        }
        if (!page.hasMore || !page.cursor)
            break;
    }
    if (!carried.isEmpty())
        AppLogger::warn(QStringLiteral("sync: %1 record(s) still waiting on something — ").arg(carried.size()) + labels(carried));
    result.deferred = int(carried.size());
    co_return result;
}

QCoro::Task<SyncService::ApplyResult> SyncService::applyAll(QList<SyncRecord> records) {
    const QList<SyncRecord> ordered = SyncUsecases::deletesLast(SyncUsecases::inDependencyOrder(std::move(records)));
    QList<QPair<QString, QString>> keys;
    keys.reserve(ordered.size());
    for (const SyncRecord &r : ordered)
        keys.append({r.kind, r.clientId});
    auto reading = m_local->localVersionsOf(keys);
    const QHash<QString, LocalVersion> versions = co_await reading;
    QList<SyncRecord> winners;
    for (const SyncRecord &r : ordered) {
        const auto it = versions.constFind(r.label());
        if (SyncUsecases::remoteWins(r, it == versions.constEnd() ? std::nullopt : std::optional<LocalVersion>(*it)))
            winners.append(r);
    }
    ApplyResult result;
    QList<SyncRecord> waiting = std::move(winners);
    // The first pass, then retry passes while one still writes something.
    for (bool first = true; !waiting.isEmpty(); first = false) {
        auto writing = m_local->applyRemoteAll(waiting);
        const QList<SyncApplyResult> outcomes = co_await writing;
        QList<SyncRecord> next;
        for (qsizetype i = 0; i < waiting.size(); ++i) {
            if (outcomes[i] == SyncApplyResult::Applied)
                ++result.applied;
            else if (outcomes[i] == SyncApplyResult::Failed)
                next.append(waiting[i]);
        }
        const bool progressed = next.size() < waiting.size();
        waiting = std::move(next);
        if (!first && !progressed)
            break;
        if (first && waiting.isEmpty())
            break;
    }
    if (!waiting.isEmpty())
        AppLogger::warn(QStringLiteral("sync: %1 record(s) could not be applied — ").arg(waiting.size()) + labels(waiting));
    result.outstanding = std::move(waiting);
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

QCoro::Task<> SyncService::prepareClaim(QString userId) {
    ++m_generation;
    auto reading = m_local->readState();
    const SyncSessionState stored = co_await reading;
    SyncSessionState next;
    next.userId = userId;
    if (stored.userId == userId)
        next.claimedAt = stored.claimedAt;
    auto writing = m_local->writeState(next);
    co_await writing;
    auto claiming = m_local->claimAllForOwner();
    co_await claiming;
    auto rereading = m_local->readState();
    const SyncSessionState after = co_await rereading;
    auto stamping = m_local->writeState(after.copyWith(std::nullopt, false, std::nullopt, QDateTime::currentDateTime()));
    co_await stamping;
}

QCoro::Task<> SyncService::forgetCursor() {
    ++m_generation;
    auto reading = m_local->readState();
    const SyncSessionState stored = co_await reading;
    auto writing = m_local->writeState(stored.copyWith(std::nullopt, true));
    co_await writing;
}

QCoro::Task<> SyncService::signOut() {
    ++m_generation;
    auto writing = m_local->writeState(SyncSessionState{});
    co_await writing;
}

} // namespace tovrin
