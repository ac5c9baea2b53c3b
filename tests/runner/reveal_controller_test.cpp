/*
 * Checks that a window is revealed exactly once, by its first drawn frame or by a time-out,
 * whichever comes first. Time is manual: ManualTimer notes the deadline and the callback in a
 * ManualClock, and the callback runs when a test advances that clock past the deadline. The
 * table-driven part sends a RevealController through sequences of starts, frames and time steps.
 * The WindowReveal tests put the same timer next to a real QQuickWindow, so there the frames are
 * real while the time-out stays under the test's control.
 */
#include "core/platform/reveal_controller.h"
#include "core/platform/window_reveal.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QQuickWindow>
#include <QSignalSpy>

#include <optional>
#include <variant>
#include <vector>

using namespace std::chrono_literals;
using tovrin::RevealController;
using tovrin::RevealTimer;

namespace {

// Time that moves only when the test says so.
struct ManualClock {
    std::chrono::milliseconds now{0};
    // An absolute moment on the scale of `now`, not a remaining delay; empty while no timer is
    // armed.
    std::optional<std::chrono::milliseconds> due;
    std::function<void()> onTimeout;

    void advance(std::chrono::milliseconds step) {
        now += step;
        // The deadline itself counts as reached. Armed at 0 for 4000 ms, a step of 3999 leaves the
        // timer waiting and one more millisecond fires it.
        if (due && now >= *due) {
            // Cleared before the callback runs, so the timer fires once, and a callback that arms
            // it again keeps its new deadline.
            due.reset();
            onTimeout();
        }
    }
};

// Keeps its state in the clock, because the controller takes ownership of the timer and the test
// still needs to reach the deadline. The clock is held by reference and has to outlive the timer,
// so the tests declare it first.
class ManualTimer final : public RevealTimer {
public:
    explicit ManualTimer(ManualClock &clock) : m_clock(clock) {}
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
        m_clock.due = m_clock.now + delay;
        m_clock.onTimeout = std::move(onTimeout);
    }
    // The callback stays stored but cannot run, since advance looks at the deadline first.
    void stop() override { m_clock.due.reset(); }

private:
    ManualClock &m_clock;
};

struct Start {};
struct Frame {};
struct Advance {
    std::chrono::milliseconds by;
};
using Step = std::variant<Start, Frame, Advance>;

struct RevealCase {
    const char *name;
    std::vector<Step> steps;
    // Index of the step after which the single reveal must have happened; none for no reveal.
    std::optional<size_t> revealedAfter;
    // Compared with the signal's argument, and so without meaning in a case that expects no
    // reveal.
    bool timedOut;
};

// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const RevealCase &c, std::ostream *out) {
    *out << c.name;
}

class RevealControllerCases : public ::testing::TestWithParam<RevealCase> {};

} // namespace

TEST_P(RevealControllerCases, RevealsExactlyOnceAtTheFirstOfFrameAndTimeOut) {
    const RevealCase &c = GetParam();
    ManualClock clock;
    RevealController controller(std::make_unique<ManualTimer>(clock));
    QSignalSpy reveals(&controller, &RevealController::revealRequested);

    // Checked after each step and not just at the end, so a reveal that comes too early, too late
    // or twice is caught at the step where it happens.
    for (size_t i = 0; i < c.steps.size(); ++i) {
        std::visit(
            [&](const auto &step) {
                using T = std::decay_t<decltype(step)>;
                if constexpr (std::is_same_v<T, Start>)
                    controller.start();
                else if constexpr (std::is_same_v<T, Frame>)
                    controller.frameDrawn();
                else
                    clock.advance(step.by);
            },
            c.steps[i]);
        // With revealedAfter 2, steps 0 and 1 expect no signal, and step 2 and those after it
        // expect exactly one.
        const bool shouldBeRevealed = c.revealedAfter && i >= *c.revealedAfter;
        ASSERT_EQ(reveals.count(), shouldBeRevealed ? 1 : 0) << c.name << ", step " << i;
        ASSERT_EQ(controller.isRevealed(), shouldBeRevealed) << c.name << ", step " << i;
    }
    if (c.revealedAfter) {
        EXPECT_EQ(reveals.first().first().toBool(), c.timedOut) << c.name;
    }
}

// The test names are built from the index, because GoogleTest allows no spaces or punctuation in
// them; the readable name appears in the messages instead.
INSTANTIATE_TEST_SUITE_P(
    Sequences, RevealControllerCases,
    ::testing::Values(
        RevealCase{"frame before the time-out",
                   {Start{}, Advance{120ms}, Frame{}, Advance{5000ms}, Frame{}}, 2, false},
        RevealCase{"no frame: revealed at exactly 4000 ms",
                   {Start{}, Advance{3999ms}, Advance{1ms}, Advance{10000ms}}, 2, true},
        RevealCase{"frame after the time-out changes nothing",
                   {Start{}, Advance{4000ms}, Frame{}, Frame{}}, 1, true},
        RevealCase{"frame before start: start arms no timer",
                   {Frame{}, Start{}, Advance{8000ms}}, 0, false},
        RevealCase{"nothing before start", {Advance{8000ms}}, std::nullopt, false}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(WindowReveal, ShowsTheWindowAtItsFirstFrameOnce) {
    ManualClock clock;
    QQuickWindow window;
    window.resize(320, 200);
    tovrin::WindowReveal reveal(&window, std::make_unique<ManualTimer>(clock));
    QSignalSpy revealed(&reveal, &tovrin::WindowReveal::revealed);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);

    // The clock is never advanced in this test, so a reveal can come from a drawn frame alone, and
    // the signal must carry false.
    reveal.start();
    ASSERT_TRUE(revealed.wait(tovrin::test::kHangLimitMs));
    EXPECT_FALSE(revealed.first().first().toBool());
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(clock.due.has_value()) << "the time-out is stopped by the frame";

    window.update();
    // The second frame may already have been counted, and wait sees just signals that come after
    // it is called; hence the count is looked at first.
    ASSERT_TRUE(frames.count() > 1 || frames.wait(tovrin::test::kHangLimitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(revealed.count(), 1);
}

TEST(WindowReveal, TimeOutRevealsAndTheLaterFrameIsIgnored) {
    ManualClock clock;
    QQuickWindow window;
    window.resize(320, 200);
    tovrin::WindowReveal reveal(&window, std::make_unique<ManualTimer>(clock));
    QSignalSpy revealed(&reveal, &tovrin::WindowReveal::revealed);
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);

    reveal.start();
    // Runs the time-out callback inside this call, so the signal is checked at once without
    // waiting.
    clock.advance(tovrin::RevealController::kTimeout);
    ASSERT_EQ(revealed.count(), 1);
    EXPECT_TRUE(revealed.first().first().toBool());

    // The reveal makes the window draw. Its first real frame comes after the time-out here and
    // must not announce a second reveal.
    ASSERT_TRUE(frames.count() > 0 || frames.wait(tovrin::test::kHangLimitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(revealed.count(), 1);
}

TEST(WindowReveal, ActivationRestoresAMinimisedWindowOnlyAfterTheReveal) {
    ManualClock clock;
    QQuickWindow window;
    tovrin::WindowReveal reveal(&window, std::make_unique<ManualTimer>(clock));

    reveal.activate();
    EXPECT_FALSE(window.isVisible()) << "before start, activation shows nothing";

    reveal.start();
    clock.advance(tovrin::RevealController::kTimeout);
    // Minimised after the reveal, so the activation that follows has a state to undo; the earlier
    // activation came before start and had to leave the window hidden.
    window.setWindowStates(Qt::WindowMinimized);
    ASSERT_TRUE(window.windowStates() & Qt::WindowMinimized);
    reveal.activate();
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
}
