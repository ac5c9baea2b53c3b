/*
 * Checks BootTrace's printed lines against a clock the test moves by hand. The clock counts
 * microseconds and the lines show milliseconds, so the numbers can be exact. Steps are coroutines
 * run inside an outer coroutine, which the test waits for before it looks at the captured lines.
 */
#include "app/boot_trace.h"
#include "support/coro.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <qcoro/qcorotask.h>

#include <stdexcept>

using namespace tovrin;

namespace {

struct ConsoleCapture {
    QStringList lines;
    ConsoleCapture() {
        AppLogger::setConsolePrinter([this](const QString &line) { lines << line; });
    }
    ~ConsoleCapture() { AppLogger::setConsolePrinter({}); }
};

} // namespace

TEST(BootTrace, PrintsStartAndDurationLinesWithRunningTotals) {
    ConsoleCapture console;
    qint64 now = 0;
    BootTrace trace([&] { return now; });
    // The closure is a named local because the coroutine reads its captures through it until it
    // finishes.
    auto run = [&]() -> QCoro::Task<int> {
        auto chrome = trace.step(QStringLiteral("system chrome"), [&]() -> QCoro::Task<> {
            now += 1999; // 1.999 ms: truncated
            co_return;
        });
        co_await chrome;
        now += 5000; // work between steps counts towards the next one
        auto database = trace.step(QStringLiteral("database"), [&]() -> QCoro::Task<int> {
            now += 2500;
            co_return 7;
        });
        const int value = co_await database;
        trace.ready();
        co_return value;
    };
    EXPECT_EQ(QCoro::waitFor(run()), 7);
    // The second step is charged 5000 + 2500 = 7500, shown as 7ms. The total is 1999 + 7500 =
    // 9499, shown as 9ms: it is cut once from the full sum, not added up from the printed 1 and 7.
    EXPECT_EQ(console.lines, (QStringList{
                                 "tovrin boot: system chrome \u2026",
                                 "tovrin boot: system chrome took 1ms (1ms total)",
                                 "tovrin boot: database \u2026",
                                 "tovrin boot: database took 7ms (9ms total)",
                                 "tovrin boot: handing off to Loader.sourceComponent after 9ms",
                             }));
}

TEST(BootTrace, FailingStepPrintsOnlyItsFirstLine) {
    ConsoleCapture console;
    BootTrace trace([] { return qint64(0); });
    auto run = [&]() -> QCoro::Task<> {
        auto nimbra = trace.step(QStringLiteral("nimbra"), []() -> QCoro::Task<> {
            // The co_return after the throw makes this lambda a coroutine, so the exception
            // travels in the task and comes out at co_await.
            throw std::runtime_error("no config");
            co_return;
        });
        co_await nimbra;
    };
    EXPECT_THROW(test::await(run()), std::runtime_error);
    EXPECT_EQ(console.lines, QStringList{"tovrin boot: nimbra \u2026"});
}
