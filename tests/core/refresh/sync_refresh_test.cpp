/*
 * Runs SyncRefresh::refresh against a fake sync status and a recording toast sink, then checks
 * what the user was shown and, in the table of outcomes, how many cycles ran. The toast depends on
 * the activity at the start, on the cycle's answer and on the state the cycle leaves behind. Two
 * subclasses of the fake alter that state after the base cycle, to stage a success that still
 * leaves something open. Toasts are compared as whole lists in these tables, so one too many fails
 * as well.
 */
#include "app/frame_fakes.h"
#include "core/refresh/sync_refresh.h"
#include "support/coro.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

using Kind = ToastSink::Kind;
using Shown = std::vector<std::pair<Kind, QString>>;

struct RefreshCase {
    const char *situation;
    SyncActivity activity;
    bool answer;
    // The sentence a failing cycle leaves; without one the toast falls back to a fixed text.
    std::optional<QString> message;
    bool showSuccess;
    // 0 where refresh must not start a sync: when signed out, and when one is already running.
    int cycles;
    Shown toasts;
};

// A cycle that succeeds while pulled records stay kept aside.
class DeferringStatus : public FakeSyncStatus {
public:
    using FakeSyncStatus::FakeSyncStatus;
    // Changes the state only once the base cycle has ended, so refresh, which awaits this, finds
    // an answer of true together with a deferred record.
    QCoro::Task<bool> syncNow() override {
        auto running = FakeSyncStatus::syncNow();
        const bool ok = co_await running;
        // Edits a copy of the state, so the fields not named here keep what the cycle set.
        SyncStatusState s = state();
        s.activity = SyncActivity::Waiting;
        s.deferred = 1;
        s.message = SyncStatusUsecases::kDeferred;
        setState(s);
        co_return ok;
    }
};

} // namespace

TEST(SyncRefresh, RecordsKeptAsideAreNeverToastedAsSynced) {
    // The notice does not hang on showSuccess, which silences only the "Synced" toast: it appears
    // after a pull and after a button press alike.
    for (const bool showSuccess : {true, false}) {
        auto status = std::make_shared<DeferringStatus>(SyncActivity::Idle);
        auto toasts = std::make_shared<RecordingToasts>();
        await(SyncRefresh::refresh(status, toasts, showSuccess));
        EXPECT_EQ(toasts->shown, (Shown{{Kind::Info, SyncStatusUsecases::kDeferred}})) << showSuccess;
    }
}

TEST(SyncRefresh, OutcomesAndTheirToasts) {
    const QString signedOut = QString::fromUtf8("Signed out — this device is up to date locally");
    const QString fallback = QString::fromUtf8("Could not sync — will retry on its own");
    // answer and message matter only where a cycle runs. The last case starts in Syncing with an
    // answer of false, yet shows no error, because no cycle of its own was started that could
    // fail.
    const std::vector<RefreshCase> cases = {
        {"signed out: info only, no sync", SyncActivity::LocalOnly, true, {}, true, 0, {{Kind::Info, signedOut}}},
        {"signed out, pulled", SyncActivity::LocalOnly, true, {}, false, 0, {{Kind::Info, signedOut}}},
        {"success, pulled: nothing", SyncActivity::Idle, true, {}, false, 1, {}},
        {"success, button: Synced", SyncActivity::Waiting, true, {}, true, 1, {{Kind::Success, "Synced"}}},
        {"failure with a sentence", SyncActivity::Idle, false, "Sign in again to keep syncing", true, 1,
         {{Kind::Error, "Sign in again to keep syncing"}}},
        {"unreachable server: no sentence", SyncActivity::Waiting, false, {}, false, 1, {{Kind::Error, fallback}}},
        {"a sync already runs: nothing failed", SyncActivity::Syncing, false, {}, false, 0, {}},
    };
    for (const RefreshCase &c : cases) {
        SCOPED_TRACE(c.situation);
        // New fakes for each case, so cycles counts from zero and no toast carries over.
        auto status = std::make_shared<FakeSyncStatus>(c.activity);
        status->nextAnswer = c.answer;
        status->nextMessage = c.message;
        auto toasts = std::make_shared<RecordingToasts>();
        await(SyncRefresh::refresh(status, toasts, c.showSuccess));
        EXPECT_EQ(status->cycles, c.cycles);
        EXPECT_EQ(toasts->shown, c.toasts);
    }
}

TEST(SyncRefresh, ReadsTheContainersEntries) {
    auto status = std::make_shared<FakeSyncStatus>(SyncActivity::LocalOnly);
    auto toasts = std::make_shared<RecordingToasts>();
    // The casts hand the container the interface types, while the local pointers keep the fake's
    // type so that shown can be read afterwards.
    ProviderContainer container({ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(status)),
                                 ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts))});
    // LocalOnly leads to an Info toast without a cycle, so a single toast of that kind shows that
    // both the status and the sink came from the container.
    await(SyncRefresh::refresh(container));
    ASSERT_EQ(toasts->shown.size(), 1u);
    EXPECT_EQ(toasts->shown[0].first, Kind::Info);
}

// A cycle that ends with records the user must act on is not "Synced" either.
TEST(SyncRefresh, RecordsToActOnAreNeverToastedAsSynced) {
    struct HeldStatus : FakeSyncStatus {
        using FakeSyncStatus::FakeSyncStatus;
        QCoro::Task<bool> syncNow() override {
            auto running = FakeSyncStatus::syncNow();
            const bool ok = co_await running;
            SyncStatusState s = state();
            s.held = {held};
            setState(s);
            co_return ok;
        }
        // To be set before refresh runs: syncNow copies it into the state when the cycle ends.
        SyncHeldItem held;
    };
    // Forbidden and Replaced ask something of the user and displace "Synced"; KeyMoved is held as
    // well but only informs, so the success toast stays.
    struct Case {
        const char *situation;
        SyncHeldEntry::Status status;
        Shown toasts;
    } cases[] = {
        {"a refused change", SyncHeldEntry::Status::Forbidden, {{Kind::Info, SyncStatusUsecases::kNewlyHeld}}},
        {"a replaced version", SyncHeldEntry::Status::Replaced, {{Kind::Info, SyncStatusUsecases::kNewlyHeld}}},
        {"only a notice", SyncHeldEntry::Status::KeyMoved, {{Kind::Success, "Synced"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.situation);
        auto status = std::make_shared<HeldStatus>(SyncActivity::Idle);
        status->held.status = c.status;
        auto toasts = std::make_shared<RecordingToasts>();
        // showSuccess is true because a plain success shows nothing otherwise, and the notice case
        // could not be told from silence.
        await(SyncRefresh::refresh(status, toasts, true));
        EXPECT_EQ(toasts->shown, c.toasts);
    }
}
