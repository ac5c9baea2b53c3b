#include "app/app_fixture.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_version.h"
#include "core/utils/links.h"
#include "features/onboarding/domain/app_update_service.h"
#include "features/onboarding/domain/app_update_usecases.h"
#include "features/onboarding/presentation/app_update_notifier.h"
#include "nimbra/tovrin_nimbra.h"
#include "support/standin/standin_server.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTest>
#include <qcoro/qcorosignal.h>

using namespace tovrin;
using namespace tovrin::test;

TEST(AppUpdateUsecases, CompareVersions) {
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    // Parts compare as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 1.2
    // equals 1.2.0. A part that is no number counts as zero too, which makes 1.x.5 equal to 1.0.5,
    // and the suffix in 2.0-beta has no weight.
    const Case cases[] = {
        {"1.2.3", "1.2.3", 0},   {"1.2", "1.2.0", 0},     {"1.2.0", "1.2", 0},     {"1.10", "1.9", 1},
        {"1.9", "1.10", -1},     {"1.2.3", "1.2.10", -1}, {"2.0-beta", "2.0.0", 0}, {" 1.3 ", "1.3", 0},
        {"1.2.3", "1.3", -1},    {"2", "1.99.99", 1},     {"0.9.9", "1", -1},      {"1.x.5", "1.0.5", 0},
        {"", "0", 0},            {"1.0.0.1", "1", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(AppUpdateUsecases::compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign; a result of 0 stays 0.
        EXPECT_EQ(AppUpdateUsecases::compareVersions(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(AppUpdateUsecases, EvaluateOffersOnlyANewerWellFormedVersion) {
    struct Case {
        const char *announced;
        AppUpdateAction action;
        const char *installed;
        bool offered;
    };
    // The malformed versions are set against 0.0.1, and 1.x.5 would compare as newer than that. It
    // is refused for its form, not its order. 2.0-beta passes, so a suffix after the number is
    // allowed while an empty or lettered part is not.
    const Case cases[] = {
        {"1.2.3", AppUpdateAction::optional, "1.2.3", false},
        {"1.2", AppUpdateAction::optional, "1.2.3", false},
        {"1.2.10", AppUpdateAction::optional, "1.2.3", true},
        {"1.2.10", AppUpdateAction::required, "1.2.3", true},
        {"1.2.10", AppUpdateAction::none, "1.2.3", false},
        {"   ", AppUpdateAction::required, "1.2.3", false},
        {"", AppUpdateAction::optional, "1.2.3", false},
        {"2.0-beta", AppUpdateAction::optional, "1.9", true},
        {"v9", AppUpdateAction::required, "0.0.1", false},
        {"1..2", AppUpdateAction::required, "0.0.1", false},
        {"1.x.5", AppUpdateAction::required, "0.0.1", false},
        {"1.2.", AppUpdateAction::required, "0.0.1", false},
    };
    for (const Case &c : cases) {
        AppUpdateConfig update{c.announced, c.action, "https://example.com/get", "Faster sync."};
        const auto decision = AppUpdateUsecases::evaluate(update, c.installed);
        EXPECT_EQ(decision.has_value(), c.offered) << c.announced << " over " << c.installed;
        // The decision's fields exist only when something is offered; its version is the announced
        // one without surrounding blanks.
        if (decision) {
            EXPECT_EQ(decision->action, c.action);
            EXPECT_EQ(decision->version, QString(c.announced).trimmed());
            EXPECT_EQ(decision->releaseNotes, "Faster sync.");
            EXPECT_EQ(decision->address, "https://example.com/get");
        }
    }
}

namespace {

// The system's link handler: records what reached it, answers `answer`, or holds until released.
class FakeLauncher : public QObject, public UrlLauncher {
    Q_OBJECT
public:
    QCoro::Task<bool> launch(const QUrl &url, LaunchMode) override {
        // Recorded before the hold, so a test can see that the link arrived while the answer is
        // still pending.
        launched << url;
        if (hold) {
            // Suspends the coroutine until released() is emitted. The caller stays in its opening
            // state for that long, and `answer` is read only after the release.
            auto released = qCoro(this, &FakeLauncher::released);
            co_await released;
        }
        co_return answer;
    }
    QList<QUrl> launched;
    bool answer = true;
    bool hold = false;
signals:
    // The body of this signal is generated by moc. Because the class lives in a .cpp file, that
    // output has to be included at the end of it.
    void released();
};

// An empty `update` object stands for a configuration that announces nothing.
QJsonObject configWith(const QJsonObject &update) {
    return {{"appId", "tovrin"}, {"version", 3}, {"ads", QJsonObject{{"enabled", false}}}, {"update", update}};
}

QJsonObject updateSection(const QString &action, const QString &version, const QString &url,
                          const QString &notes = {}) {
    return {{"action", action}, {"version", version}, {"url", url}, {"releaseNotes", notes}};
}

// The program, installed as 1.2.3 (build 7), against a configuration the stand-in serves.
struct UpdateFixture {
    // Members are destroyed in reverse order, so the program in `app` goes before the launcher,
    // the configuration and the server it was given.
    TempAppData appData;
    StandInServer server;
    LocalDatabase nimbraPrefs;
    std::shared_ptr<Nimbra> nimbra;
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::unique_ptr<AppFixture> app;
    // Read at each start, so a change takes effect with the next run. An empty text means that the
    // version is unknown.
    QString installed = "1.2.3+7";
    // What the running program reads as its version; a test may learn it only later.
    std::shared_ptr<std::optional<QString>> installedVersion;

    // The preferences must be ready before serve takes their box.
    UpdateFixture() { await(nimbraPrefs.init()); }

    // Resolves the configuration from the stand-in, as start-up does.
    void serve(const QJsonObject &update) {
        // The configuration is set on the server first, because the initialization below fetches
        // it.
        server.setConfig(configWith(update));
        // This container is needed only for the device storage and lives until the awaited
        // start-up has finished.
        ProviderContainer device;
        auto pending = initializeTovrinNimbra(device.get(deviceStorageProvider),
                                              std::make_shared<PreferencesService>(nimbraPrefs.prefsBox()),
                                              server.baseUrl(), Nimbra::Options{});
        nimbra = await(std::move(pending));
    }
    // Each call makes a new shared version value and keeps a handle to it in `installedVersion`. A
    // test can write through that handle while the program runs, without a restart. With
    // `installed` empty the optional holds an empty text; it is not itself empty.
    std::vector<ProviderOverride> overrides() {
        return {ProviderOverride::of(nimbraProvider, nimbra),
                ProviderOverride::of(appVersionProvider, installedVersion = std::make_shared<std::optional<QString>>(installed)),
                ProviderOverride::of(urlLauncherProvider, std::static_pointer_cast<UrlLauncher>(launcher))};
    }
    // A run of the program: the check runs after its first frame.
    bool start(QSize size = {1200, 860}, bool dark = false) {
        // The old program is taken down first. Assigning the new pointer alone would build the
        // second program while the first was still alive.
        app.reset();
        app = std::make_unique<AppFixture>(true, SyncActivity::LocalOnly, false, overrides());
        // True means that the page loaded and the update check has ended. Only then does a missing
        // dialog say that nothing was offered, rather than that the answer is still on its way.
        return app->load(size, dark) && app->ui.waitFor([&] { return checked(); });
    }
    // Looked up in the current program on each call. The pointer belongs to that program's
    // container and must not be kept across a start or a reset.
    AppUpdateNotifier *notifier() { return app->scope->container().get(appUpdateProvider).get(); }
    // Both conditions are needed: one says that a check has taken place, the other that none is
    // running now.
    bool checked() { return notifier()->hasChecked() && !notifier()->checking(); }
    QObject *dialog() { return app->ui.findObject("app-update-dialog"); }
    // The dialog object can exist before it is open, so its existence alone is not enough.
    bool dialogOpen() {
        QObject *d = dialog();
        return d && d->property("opened").toBool();
    }
    bool waitOpen() { return app->ui.waitFor([&] { return dialogOpen(); }); }
    // Waits until the object itself is gone, which is stricter than waiting for it to be hidden.
    bool waitGone() { return app->ui.waitFor([&] { return dialog() == nullptr; }); }
    // A missing object gives a marker text, so it cannot be mistaken for one whose text is empty.
    QString read(const QString &name, const char *property = "text") {
        QObject *o = app->ui.findObject(name);
        return o ? QQmlProperty::read(o, property).toString() : QStringLiteral("<missing>");
    }
    bool visible(const QString &name) {
        QQuickItem *item = app->ui.find(name);
        return item && item->isVisible();
    }
    // Tabs to the dialog's button named so, then presses `key`.
    void pressByKeys(const char *button, Qt::Key key) {
        QQuickItem *target = app->ui.find(QString::fromLatin1(button));
        ASSERT_TRUE(target) << button;
        for (int i = 0; i < 6 && !target->hasActiveFocus(); ++i)
            app->ui.pressKey(Qt::Key_Tab);
        ASSERT_TRUE(target->hasActiveFocus()) << "Tab does not reach " << button;
        app->ui.pressKey(key);
    }
    // The point lies in the window's top left corner, outside the dialog.
    void tapOutside() { QTest::mouseClick(app->ui.window(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8)); }
};

} // namespace

TEST(UpdateGate, OptionalUpdateIsPostponedForTheRunAndOfferedAgainNextRun) {
    UpdateFixture f;
    f.serve(updateSection("optional", "1.3.0", "https://tovrin.example/download", "Faster sync."));

    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    EXPECT_EQ(f.read("app-update-title"), "Update available");
    EXPECT_EQ(f.read("app-update-message"), "Tovrin 1.3.0 is ready to install.");
    EXPECT_EQ(f.read("app-update-notes"), "Faster sync.");
    EXPECT_EQ(f.read("app-update-open", "label"), "Update now");
    EXPECT_FALSE(f.visible("app-update-open-failed"));
    ASSERT_TRUE(f.app->ui.click("app-update-later"));
    ASSERT_TRUE(f.waitGone());
    // The postponed version is what holds back the next check, so it has to be stored by the time
    // the dialog is gone.
    EXPECT_EQ(f.notifier()->postponedVersion(), "1.3.0");
    // Another check in the same run offers nothing.
    await(f.notifier()->check());
    EXPECT_FALSE(f.notifier()->hasDecision());
    // A dialog that should not come cannot be waited for, so the test gives it time to appear and
    // then looks.
    f.app->ui.settle(100);
    EXPECT_EQ(f.dialog(), nullptr);
    EXPECT_TRUE(f.launcher->launched.isEmpty());

    // Each way of closing postpones, run after run; each new run offers it again.
    const std::vector<std::pair<const char *, std::function<void()>>> closers{
        {"Esc", [&] { f.app->ui.pressKey(Qt::Key_Escape); }},
        {"a tap outside", [&] { f.tapOutside(); }},
    };
    for (const auto &[how, close] : closers) {
        // A new run starts without the postponement, so the same version is offered again.
        ASSERT_TRUE(f.start());
        ASSERT_TRUE(f.waitOpen()) << "offered again in a new run before " << how;
        f.app->ui.settle(200);
        close();
        ASSERT_TRUE(f.waitGone()) << how;
        EXPECT_EQ(f.notifier()->postponedVersion(), "1.3.0") << how;
        EXPECT_FALSE(f.notifier()->hasDecision()) << how;
    }

    // "Update now" hands the address over, closes the dialog and postpones the version.
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    ASSERT_TRUE(f.app->ui.click("app-update-open"));
    ASSERT_TRUE(f.waitGone());
    // The whole list is compared: the earlier closings must not have opened the link, and this
    // click must have opened it once.
    EXPECT_EQ(f.launcher->launched, QList<QUrl>{QUrl("https://tovrin.example/download")});
    EXPECT_EQ(f.notifier()->postponedVersion(), "1.3.0");
}

// Checks that a required update can be acted on but not put off: each attempt to leave is made,
// then the link is opened, and the dialog and its decision must survive both.
TEST(UpdateGate, RequiredUpdateCannotBeDismissedAndStaysAfterTheLinkOpens) {
    UpdateFixture f;
    f.serve(updateSection("required", "2.0.0", "https://tovrin.example/download"));
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    EXPECT_EQ(f.read("app-update-title"), "Update required");
    EXPECT_EQ(f.read("app-update-message"), "Tovrin 2.0.0 is required to keep using the app.");
    EXPECT_EQ(f.read("app-update-open", "label"), "Update to continue");
    EXPECT_FALSE(f.visible("app-update-later"));
    EXPECT_FALSE(f.visible("app-update-notes")) << "no notes, no notes section";

    f.app->ui.settle(200);
    f.app->ui.pressKey(Qt::Key_Escape);
    f.tapOutside();
    // Time for a wrongly started closing to finish; without it the dialog could still count as
    // open on its way out.
    f.app->ui.settle(300);
    EXPECT_TRUE(f.dialogOpen()) << "neither Esc nor a tap outside closes it";
    EXPECT_TRUE(f.notifier()->hasDecision());
    EXPECT_EQ(f.app->router()->location(), "/") << "Esc did not reach the page below";

    ASSERT_TRUE(f.app->ui.click("app-update-open"));
    ASSERT_TRUE(f.app->ui.waitFor([&] { return f.launcher->launched.size() == 1; }));
    // The launcher records the address before it answers, so the test also waits for the answer to
    // come back. A dialog that closed on success would close only then.
    ASSERT_TRUE(f.app->ui.waitFor([&] { return !f.notifier()->opening(); })) << "the opening ends";
    ASSERT_TRUE(f.app->ui.waitForScreen());
    EXPECT_TRUE(f.dialogOpen()) << "it stays after the link opened";
    EXPECT_TRUE(f.notifier()->hasDecision());
    EXPECT_FALSE(f.notifier()->openFailed());
    EXPECT_FALSE(f.notifier()->postponedVersion().has_value());
}

TEST(UpdateGate, LinksThatAreNotHttpsNeverReachTheSystem) {
    UpdateFixture f;
    f.serve(updateSection("optional", "1.3.0", "https://tovrin.example/download"));
    // Straight through the service, with the configuration the stand-in served.
    AppUpdateService service(f.nimbra, [] { return std::optional<QString>("1.2.3+7"); }, f.launcher);
    const auto decision = await(service.evaluate());
    ASSERT_TRUE(decision.has_value());
    for (const QString address : {"http://tovrin.example/download", "mailto:updates@tovrin.example",
                                  "file:///usr/bin/tovrin", "", "   ", "tovrin.example/download", "https://",
                                  "javascript:alert(1)"}) {
        AppUpdateDecision d = *decision;
        d.address = address;
        EXPECT_FALSE(await(service.open(d))) << address.toStdString();
    }
    EXPECT_TRUE(f.launcher->launched.isEmpty());
    // The counterpart: the unchanged decision does reach the launcher, so the empty list above is
    // due to the addresses and not to a launcher that records nothing.
    EXPECT_TRUE(await(service.open(*decision)));
    EXPECT_EQ(f.launcher->launched.size(), 1);

    // On screen: the user is told, the dialog stays, and a retry works once the system takes it.
    f.launcher->launched.clear();
    f.serve(updateSection("required", "2.0.0", "mailto:updates@tovrin.example"));
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    ASSERT_TRUE(f.app->ui.click("app-update-open"));
    ASSERT_TRUE(f.app->ui.waitFor([&] { return f.visible("app-update-open-failed"); }));
    EXPECT_EQ(f.read("app-update-open-failed"), "The update link could not be opened. Please try again.");
    // The message appears although the launcher was never asked: the address is refused before it
    // gets that far.
    EXPECT_TRUE(f.launcher->launched.isEmpty());
    EXPECT_TRUE(f.dialogOpen());

    // A system that refuses an https link is reported the same way.
    f.launcher->answer = false;
    f.serve(updateSection("optional", "1.3.0", "https://tovrin.example/download"));
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    ASSERT_TRUE(f.app->ui.click("app-update-open"));
    ASSERT_TRUE(f.app->ui.waitFor([&] { return f.visible("app-update-open-failed"); }));
    EXPECT_EQ(f.launcher->launched.size(), 1);
    EXPECT_TRUE(f.dialogOpen()) << "an optional dialog stays when its link did not open";
}

TEST(UpdateGate, MalformedAnnouncedVersionShowsNothingAndWarns) {
    UpdateFixture f;
    // An installed version this low leaves the form of the announced one as the reason for
    // refusing it.
    f.installed = "0.0.1+1";
    for (const QString version : {"v9", "1..2", "1.x.5"}) {
        f.serve(updateSection("required", version, "https://tovrin.example/download"));
        QStringList console;
        // Set before the start, because the warning is written during the check that start waits
        // for.
        AppLogger::setConsolePrinter([&](const QString &line) { console << line; });
        ASSERT_TRUE(f.start());
        f.app->ui.settle(100);
        // The printer refers to `console`, which ends with this pass of the loop, so it is taken
        // out again here.
        AppLogger::setConsolePrinter({});
        EXPECT_EQ(f.dialog(), nullptr) << version.toStdString();
        EXPECT_FALSE(f.notifier()->hasDecision());
        EXPECT_TRUE(console.contains(QStringLiteral("Tovrin: Ignoring the announced update: \"%1\" is not a version number")
                                         .arg(version)))
            << console.join('\n').toStdString();
    }
}

TEST(UpdateGate, NothingIsOfferedWithoutANewerVersionOrWhenTheVersionIsUnknown) {
    UpdateFixture f;
    // Three separate reasons to stay silent: nothing newer, a newer version whose action is none,
    // and no announcement at all. The first two carry a usable address, so that is not what stops
    // them.
    const std::vector<std::pair<QString, QJsonObject>> cases{
        {"same version", updateSection("required", "1.2.3", "https://tovrin.example/download")},
        {"action none", updateSection("none", "9.0.0", "https://tovrin.example/download")},
        {"no section", QJsonObject{}},
    };
    for (const auto &[name, update] : cases) {
        f.serve(update);
        ASSERT_TRUE(f.start()) << name.toStdString();
        f.app->ui.settle(100);
        EXPECT_EQ(f.dialog(), nullptr) << name.toStdString();
    }
    f.serve(updateSection("required", "9.0.0", "https://tovrin.example/download"));
    // The announcement alone would be enough for a required dialog; only the unknown installed
    // version stops it. Clearing it here works because start reads it afterwards.
    f.installed.clear();
    AppLogger::setConsolePrinter([](const QString &) {});
    ASSERT_TRUE(f.start());
    AppLogger::setConsolePrinter({});
    f.app->ui.settle(100);
    EXPECT_EQ(f.dialog(), nullptr) << "an unknown installed version offers nothing";
}

// Destroys the program while its launch coroutine is still suspended, then lets the coroutine go
// on. Passing means getting through this without a crash.
TEST(UpdateGate, ClosingTheWindowWhileTheLinkOpensIsQuiet) {
    UpdateFixture f;
    f.launcher->hold = true;
    f.serve(updateSection("optional", "1.3.0", "https://tovrin.example/download"));
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.waitOpen());
    ASSERT_TRUE(f.app->ui.click("app-update-open"));
    // From here on the launcher has the address and is holding its answer.
    ASSERT_TRUE(f.app->ui.waitFor([&] { return f.launcher->launched.size() == 1; }));
    EXPECT_TRUE(f.notifier()->opening());
    EXPECT_EQ(f.read("app-update-open", "loading"), "true");
    // Only the program goes; the fixture still owns the launcher, so the signal below has a living
    // sender.
    f.app.reset();
    emit f.launcher->released();
    // Runs whatever the release has queued, so that late work happens inside this test.
    QCoreApplication::processEvents();
    SUCCEED();
}

namespace {

// The item holding the keyboard, or the nearest named item around it.
QString whereFocused(QQuickWindow *window) {
    // Goes outwards from the focused item because the item with the focus is often an unnamed
    // inner part of a named control. "nothing" means no focus, or no name up to the root.
    for (QQuickItem *at = window->activeFocusItem(); at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            return at->objectName();
    }
    return QStringLiteral("nothing");
}

} // namespace

// The offer opens over wherever the user is: however it closes (Escape, "Later", "Update now", a
// click outside), the keyboard is back on the control that had it, with its ring; opened while
// nothing had the keyboard, it gives it to nothing, and the next Space presses nothing.
TEST(UpdateGate, TheKeyboardIsBackWhereItWasHoweverTheOfferCloses) {
    // Tells how the user was working before the offer, and so what must hold afterwards: focus
    // back on the same control, or on none.
    enum class By { Keys, Pointer };
    // Each closer takes the fixture as an argument because every case builds its own.
    const struct {
        const char *how;
        By by;
        std::function<void(UpdateFixture &)> close;
    } cases[] = {
        {"Escape", By::Keys, [](UpdateFixture &f) { f.app->ui.pressKey(Qt::Key_Escape); }},
        {"Later", By::Keys, [](UpdateFixture &f) { f.pressByKeys("app-update-later", Qt::Key_Return); }},
        {"Update now", By::Keys, [](UpdateFixture &f) { f.pressByKeys("app-update-open", Qt::Key_Space); }},
        {"Later, clicked", By::Pointer, [](UpdateFixture &f) { f.app->ui.click("app-update-later"); }},
        {"a click outside", By::Pointer, [](UpdateFixture &f) { f.tapOutside(); }},
        {"Update now, clicked", By::Pointer, [](UpdateFixture &f) { f.app->ui.click("app-update-open"); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.how);
        UpdateFixture f;
        f.serve(updateSection("optional", "1.3.0", "https://tovrin.example/download"));
        // The first check, with the version not known yet, offers nothing.
        f.installed.clear();
        // Starting without a known version lets the page come up with no dialog, so focus can be
        // arranged before the offer appears.
        ASSERT_TRUE(f.start());
        ASSERT_EQ(f.dialog(), nullptr);
        QQuickWindow *window = f.app->ui.window();
        ASSERT_TRUE(f.app->ui.waitForScreen());
        // A keyboard user is on the first control of the page; a pointer user's keyboard is nowhere.
        QPointer<QQuickItem> had;
        if (c.by == By::Keys) {
            f.app->ui.pressKey(Qt::Key_Tab);
            had = window->activeFocusItem();
            ASSERT_TRUE(had && had->activeFocusOnTab()) << whereFocused(window).toStdString();
        } else {
            // Taking the focus from one item may hand it to another, so this repeats until the
            // focus is on no Tab stop.
            for (QQuickItem *now = window->activeFocusItem(); now && now->activeFocusOnTab(); now = window->activeFocusItem())
                now->setFocus(false);
        }
        // Kept so that the Space pressed at the end can be shown to have led nowhere.
        const QString location = f.app->router()->location();

        *f.installedVersion = QStringLiteral("1.2.3+7");
        // The running program sees the version written through the shared value, so this second
        // check finds the update and opens the dialog.
        await(f.notifier()->check());
        ASSERT_TRUE(f.waitOpen());
        ASSERT_TRUE(f.app->ui.waitForScreen());
        c.close(f);
        ASSERT_TRUE(f.waitGone());
        ASSERT_TRUE(f.app->ui.waitForScreen());

        QQuickItem *now = window->activeFocusItem();
        if (had) {
            EXPECT_EQ(now, had.data()) << "the keyboard is on " << whereFocused(window).toStdString();
            // Only controls that have a `focused` property are asked about their ring; others are
            // judged by the focus alone.
            if (now && now->property("focused").isValid())
                EXPECT_TRUE(now->property("focused").toBool()) << "no ring shows where the keyboard is";
        } else {
            // Some item may still hold the focus in the window, but it must not be a control that
            // Tab would stop at.
            EXPECT_FALSE(now && now->activeFocusOnTab()) << "the keyboard went to " << whereFocused(window).toStdString();
            // A press of Space would trigger a button that had quietly received the focus, and the
            // page might change.
            f.app->ui.pressKey(Qt::Key_Space);
            ASSERT_TRUE(f.app->ui.waitForScreen());
            EXPECT_EQ(f.app->router()->location(), location) << "Space pressed something unseen";
        }
    }
}

TEST(UpdateGate, DialogsInEverySizeAndTheme) {
    UpdateFixture f;
    for (const bool required : {false, true}) {
        // The required case gets an ftp address on purpose: it is refused, so its pictures include
        // the failure message. The optional notes are long and have a line break, to show how they
        // wrap.
        f.serve(required ? updateSection("required", "2.0.0", "ftp://tovrin.example/download")
                         : updateSection("optional", "1.3.0", "https://tovrin.example/download",
                                         "Faster sync on large projects.\nThe weekly review now counts focus "
                                         "sessions that cross midnight."));
        for (const bool dark : {false, true}) {
            for (const int width : {400, 719, 720, 1200}) {
                // A new program for each picture: two themes at four widths give eight for each
                // kind of update, sixteen in all. The configuration is served once per kind and
                // reused.
                ASSERT_TRUE(f.start({width, 860}, dark));
                ASSERT_TRUE(f.waitOpen());
                if (required) {
                    ASSERT_TRUE(f.app->ui.click("app-update-open"));
                    ASSERT_TRUE(f.app->ui.waitFor([&] { return f.visible("app-update-open-failed"); }));
                }
                f.app->ui.settle(250);
                // The first arg call fills %1 and %2 together; the second puts the width into %3.
                f.app->ui.saveScreenshot(QStringLiteral("update-%1-%2-%3")
                                             .arg(required ? "required" : "optional", dark ? "dark" : "light")
                                             .arg(width));
            }
        }
    }
}

#include "app_update_test.moc"
