/*
 * Measures the rate of authenticated GET calls, once with a single call at a time and once with 16
 * in flight. The fixture starts the server, creates an account and hands its token to the client
 * through a callback. Both benchmarks first make 50 unmeasured calls, then repeat batches of 1,000
 * shared out among coroutine lanes.
 */
#include "bench_main.h"
#include "core/network/api_client.h"
#include "support/coro.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace tovrin;

namespace {

using tovrin::test::await;

constexpr int kCalls = 1000;
const QString kMePath = QStringLiteral("/api/v1/tovrin/auth/me");

// The stand-in over loopback, one signed-in account, every call authenticated and checked by
// the server against its SQLite token table. Target: at least 1,000 calls per second.
struct ApiFixture {
    ApiFixture() {
        token = server.accounts().createAccount(QStringLiteral("bench@example.com"), QStringLiteral("password-1"))
                    .value(QStringLiteral("accessToken"))
                    .toString();
        // The callback reads the token through `this`, so the fixture must stay at the address
        // where it was built.
        client = std::make_unique<ApiClient>(server.baseUrl(), [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> current = token;
            co_return current;
        });
    }

    // `calls` profile reads with at most `inFlight` running at once.
    QCoro::Task<void> run(int calls, int inFlight) {
        int started = 0;
        std::vector<QCoro::Task<void>> lanes;
        for (int i = 0; i < inFlight; ++i) {
            // The lambda captures nothing, because its closure is gone after this statement while
            // the coroutine may still be suspended; parameters live on in the coroutine's frame.
            lanes.push_back([](ApiClient &api, int &next, int total) -> QCoro::Task<void> {
                while (next < total) {
                    // Counting before the call suspends keeps two lanes from taking the same one.
                    // With 50 calls and 16 lanes, 16 go out first and the other 34 follow as lanes
                    // come free.
                    ++next;
                    auto calling = api.get(kMePath);
                    co_await calling;
                }
            }(*client, started, calls));
        }
        // The lanes hold a reference to `started`, so they must all end before this frame does.
        for (auto &lane : lanes)
            co_await lane;
    }

    test::StandInServer server;
    QString token;
    std::unique_ptr<ApiClient> client;
};

void callsOverLoopback(benchmark::State &state, int inFlight) {
    ApiFixture fixture;
    await(fixture.run(50, inFlight)); // connections open, statements prepared
    for (auto _ : state)
        await(fixture.run(kCalls, inFlight));
    state.counters["calls/s"] = benchmark::Counter(double(kCalls) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SequentialAuthenticatedCalls(benchmark::State &state) { callsOverLoopback(state, 1); }
void BM_AuthenticatedCalls16InFlight(benchmark::State &state) { callsOverLoopback(state, 16); }

BENCHMARK(BM_SequentialAuthenticatedCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AuthenticatedCalls16InFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
