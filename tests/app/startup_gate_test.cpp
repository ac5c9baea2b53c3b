/*
 * Drives the start-up gate through its real QML window with an initialiser that the test holds
 * open, to check what is shown while it runs, after it succeeds and after it fails. GateFixture
 * joins the pieces: loading the window schedules the run, the run suspends on a signal, and the
 * test emits that signal with success or an error text. A test must wait until the run has been
 * counted before it emits, because a signal sent earlier has no listener and is lost.
 */
#include "app/app_startup_gate.h"
#include "core/platform/desktop_share_sheet.h"
#include "support/coro.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlProperty>
#include <QtQml/qqml.h>
#include <QQuickItem>
#include <QTimer>
#include <qcoro/qcorosignal.h>

#include <stdexcept>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Lets a test decide when and how the initialiser finishes.
class Release : public QObject {
    Q_OBJECT
signals:
    // The error text is read only when ok is false, so successful runs pass an empty one.
    void done(bool ok, QString error);
};

// Member order matters: destruction goes in reverse, so the window goes first, then the gate it
// shows, then the signal source a suspended run may still be waiting on.
struct GateFixture {
    Release release;
    int runs = 0;
    AppStartupGate gate{[this]() -> QCoro::Task<std::unique_ptr<AppScope>> {
        // Counted before the first suspension, in the same uninterrupted stretch that starts
        // listening. Once a test sees the new count from the event loop, the run is ready for its
        // signal.
        ++runs;
        auto released = qCoro(&release, &Release::done);
        const auto [ok, error] = co_await released;
        // The exception's text is what the failure screen shows, as the failure test checks word
        // for word.
        if (!ok)
            throw std::runtime_error(error.toStdString());
        co_return std::make_unique<AppScope>(std::vector<ProviderOverride>{});
    }};
    QmlHarness ui;

    bool load(bool dark = false) {
        QObject *root = ui.load(QUrl("qrc:/Tovrin/App/Main.qml"), {{"gate", QVariant::fromValue(&gate)}}, {1280, 720});
        if (!root)
            return false;
        ui.setDarkTheme(dark);
        // Needs the window, so it follows the load; the theme is set before it so that the awaited
        // frame already has it.
        gate.startAfterNextFrame(ui.window());
        return true;
    }
    QString text(const QString &name) { return QQmlProperty::read(ui.findObject(name), "text").toString(); }
};

} // namespace

TEST(StartupGate, StartupScreenShowsFirstThenTheApplication) {
    GateFixture f;
    ASSERT_TRUE(f.load());
    EXPECT_NE(f.ui.find("startup-canvas"), nullptr);
    EXPECT_NE(f.ui.find("startup-logo"), nullptr);
    EXPECT_NE(f.ui.find("startup-progress"), nullptr);
    ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; })) << "the initialiser starts after the first frame";
    emit f.release.done(true, {});
    ASSERT_TRUE(f.ui.waitForItem("tovrin-app"));
    EXPECT_EQ(f.gate.status(), AppStartupGate::Status::Running);
    EXPECT_EQ(f.ui.find("startup-canvas"), nullptr);
}

// Our share sheet and the update offer are not built at start: the share sheet is made for the
// first request and kept; the update offer waits for an update (none is on offer here).
TEST(StartupGate, TheShareSheetAndTheUpdateOfferAreBuiltWhenFirstNeeded) {
    QStringList copied;
    // Declared before the fixture, so the sheet outlives the engine it is installed for.
    DesktopShareSheet sheet(nullptr, [](const QUrl &) { return true; }, [&](const QString &text) { copied << text; });
    GateFixture f;
    DesktopShareSheet::installFor(f.ui.engine(), &sheet);
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; }));
    emit f.release.done(true, {});
    ASSERT_TRUE(f.ui.waitForItem("tovrin-app"));
    ASSERT_TRUE(f.ui.waitForScreen());
    EXPECT_EQ(f.ui.findObject("share-sheet"), nullptr);
    EXPECT_EQ(f.ui.findObject("app-update-gate"), nullptr);

    // The first pass has the sheet built, the second must reuse it. Waiting for the subject as
    // well keeps the second pass from accepting the text left by the first.
    for (const QString &subject : {QStringLiteral("First"), QStringLiteral("Second")}) {
        ASSERT_TRUE(await(sheet.shareText(QStringLiteral("https://tovrin.app"), subject, std::nullopt)));
        ASSERT_TRUE(f.ui.waitFor([&] {
            QObject *host = f.ui.findObject("share-sheet");
            return host && host->property("opened").toBool() && f.text("share-subject") == subject;
        })) << subject.toStdString();
        QObject *host = f.ui.findObject("share-sheet");
        // The button can exist before it is fully shown; clicking waits for full opacity.
        ASSERT_TRUE(f.ui.waitFor([&] {
            QQuickItem *button = f.ui.find("share-copy-text");
            return button && button->isVisible() && button->opacity() == 1.0;
        }));
        ASSERT_TRUE(f.ui.waitForScreen());
        ASSERT_TRUE(f.ui.click("share-copy-text"));
        // Waits for the sheet to be gone from view, not just told to close, so the next request
        // starts from a hidden sheet.
        ASSERT_TRUE(f.ui.waitFor([&] { return !host->property("visible").toBool(); }));
        EXPECT_EQ(f.ui.findObject("share-sheet"), host) << "kept once made";
    }
    // Two passes give two entries, each the shared text and not the subject.
    EXPECT_EQ(copied, QStringList({QStringLiteral("https://tovrin.app"), QStringLiteral("https://tovrin.app")}));
}

TEST(StartupGate, FailureShowsTheErrorAndTryAgainRunsEverythingAgain) {
    GateFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; }));
    emit f.release.done(false, "Could not open the preferences");
    ASSERT_TRUE(f.ui.waitForItem("startup-failure"));
    EXPECT_EQ(f.text("startup-error"), "Could not open the preferences");
    ASSERT_TRUE(f.ui.click("startup-retry"));
    ASSERT_TRUE(f.ui.waitForItem("startup-canvas")) << "retry shows the start-up screen again";
    // Checked without another wait: the second run has begun by the time the start-up screen is
    // back.
    EXPECT_EQ(f.runs, 2);
    emit f.release.done(true, {});
    ASSERT_TRUE(f.ui.waitForItem("tovrin-app"));
}

// "Try again" answers the keyboard like every button: Tab reaches it; each Enter key and Space
// retry.
TEST(StartupGate, TryAgainAnswersEnterAndSpace) {
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Return is the main key and Enter with the keypad modifier the numeric one. Each gets a fresh
    // fixture, so the count goes from 1 to 2 every time.
    for (const Press press : {Press{Qt::Key_Return, Qt::NoModifier}, Press{Qt::Key_Enter, Qt::KeypadModifier},
                              Press{Qt::Key_Space, Qt::NoModifier}}) {
        SCOPED_TRACE(int(press.key));
        GateFixture f;
        ASSERT_TRUE(f.load());
        ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; }));
        emit f.release.done(false, "Could not open the preferences");
        ASSERT_TRUE(f.ui.waitForItem("startup-retry"));
        // Stops at the first Tab that lands on the button; the limit of ten ends the loop if none
        // does, and the assertion below reports it.
        for (int i = 0; i < 10 && !f.ui.find("startup-retry")->hasActiveFocus(); ++i)
            f.ui.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(f.ui.find("startup-retry")->hasActiveFocus());
        f.ui.pressKey(press.key, press.modifiers);
        EXPECT_TRUE(f.ui.waitFor([&] { return f.runs == 2; }));
    }
}

TEST(StartupGate, ResultAfterLeavingTheScreenIsDropped) {
    GateFixture f;
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; }));
    f.gate.leaveScreen();
    emit f.release.done(true, {});
    // Lets queued deliveries run, so a late result would have had its chance to change the status.
    QCoreApplication::processEvents();
    EXPECT_EQ(f.gate.status(), AppStartupGate::Status::Starting);
    f.gate.retry();
    EXPECT_EQ(f.runs, 1) << "start does nothing once the gate left the screen";
}

TEST(StartupGate, ScreenshotsInLightAndDark) {
    for (const bool dark : {false, true}) {
        GateFixture f;
        ASSERT_TRUE(f.load(dark));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.runs == 1; }));
        // The run is still suspended here, so the start-up screen stays up for its picture.
        f.ui.settle(300);
        f.ui.saveScreenshot(QString("startup-%1").arg(dark ? "dark" : "light"));
        emit f.release.done(false, "nimbra failed: Could not reach the config server.");
        ASSERT_TRUE(f.ui.waitForItem("startup-failure"));
        f.ui.settle(300);
        f.ui.saveScreenshot(QString("startup-failure-%1").arg(dark ? "dark" : "light"));
    }
}

#include "startup_gate_test.moc"
