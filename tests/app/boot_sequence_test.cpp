/*
 * Runs the whole boot through BootFixture and checks it from outside: the console lines, the
 * values in the resulting container and the screen shown after a failure. The lines come through
 * AppLogger's single console printer, which a test takes over for its duration and must give back.
 * The first two tests await initializeTovrin directly, while the last one drives it through
 * AppStartupGate and the QML window, as a retry needs both.
 */
#include "app/app_startup_gate.h"
#include "app/boot_fixture.h"
#include "app/initialize_tovrin.h"
#include "core/database/database_providers.h"
#include "core/database/local_database.h"
#include "core/models/app_bootstrap.h"
#include "core/platform/credential_store_memory.h"
#include "core/utils/app_logger.h"
#include "nimbra/tovrin_nimbra.h"
#include "support/coro.h"
#include "support/qml_harness.h"
#include "support/standin/standin_server.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QQmlProperty>
#include <QRegularExpression>

#include <stdexcept>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Collects console lines while it lives. The printer holds this, so the destructor must replace
// it; declared before the fixture, the object is also destroyed after it.
struct Console {
    QStringList lines;
    Console() {
        AppLogger::setConsolePrinter([this](const QString &line) { lines << line; });
    }
    ~Console() { AppLogger::setConsolePrinter({}); }
    // Leaves out boot lines whose text starts with a square bracket, so the counts below cover
    // steps and the hand-off alone.
    QStringList bootLines() const { return lines.filter(QRegularExpression("^tovrin boot: [^\\[]")); }
};

const QStringList kStepOrder{"system chrome", "edge-to-edge flag", "desktop url protocol", "database", "nimbra"};

} // namespace

TEST(BootSequence, StepsRunInOrderWithRunningTotalsAndInstallTheOverrides) {
    Console console;
    BootFixture f;
    std::unique_ptr<AppScope> scope = await(initializeTovrin(f.deps()));
    ASSERT_TRUE(scope);

    const QStringList lines = console.bootLines();
    // Two lines for each of the five steps plus the hand-off make 11.
    ASSERT_EQ(lines.size(), kStepOrder.size() * 2 + 1) << lines.join('\n').toStdString();
    const QRegularExpression took("^tovrin boot: (.+) took (\\d+)ms \\((\\d+)ms total\\)$");
    qint64 lastTotal = 0;
    for (int i = 0; i < kStepOrder.size(); ++i) {
        EXPECT_EQ(lines[2 * i], "tovrin boot: " + kStepOrder[i] + " \u2026");
        const auto m = took.match(lines[2 * i + 1]);
        ASSERT_TRUE(m.hasMatch()) << lines[2 * i + 1].toStdString();
        EXPECT_EQ(m.captured(1), kStepOrder[i]);
        // Equal totals pass, since a step can take less than a millisecond.
        EXPECT_GE(m.captured(3).toLongLong(), lastTotal) << "totals never decrease";
        lastTotal = m.captured(3).toLongLong();
    }
    EXPECT_TRUE(lines.last().startsWith("tovrin boot: handing off to Loader.sourceComponent after "));
    EXPECT_EQ(f.server.callCount(StandInServer::kConfigRoute), 1);

    ProviderContainer &c = scope->container();
    EXPECT_FALSE(c.read(appBootstrapProvider).onboardingComplete) << "nothing stored: onboarding not complete";
    EXPECT_NO_THROW(c.read(localDatabaseProvider));
    EXPECT_NO_THROW(c.read(nimbraProvider));
    EXPECT_NO_THROW(c.read(deviceStorageProvider));
}

TEST(BootSequence, StoredOnboardingFlagReachesTheBootstrap) {
    BootFixture f;
    {
        // The inner block destroys this database before the boot opens its own.
        LocalDatabase prefsOwner;
        await(prefsOwner.init());
        await(PreferencesService(prefsOwner.prefsBox()).setOnboardingComplete());
    }
    AppLogger::setConsolePrinter([](const QString &) {});
    std::unique_ptr<AppScope> scope = await(initializeTovrin(f.deps()));
    AppLogger::setConsolePrinter({});
    EXPECT_TRUE(scope->container().read(appBootstrapProvider).onboardingComplete);
}

TEST(BootSequence, FailingNimbraShowsTheFailureAndTryAgainRunsEverythingAgain) {
    Console console;
    BootFixture f;
    f.failNimbra = true;
    // The lambda calls deps() anew for each attempt, so a retry gets new dependencies and the
    // current failNimbra.
    AppStartupGate gate([&f] { return initializeTovrin(f.deps()); });
    QmlHarness ui;
    ASSERT_TRUE(ui.load(QUrl("qrc:/Tovrin/App/Main.qml"), {{"gate", QVariant::fromValue(&gate)}}, {1280, 720}));
    gate.startAfterNextFrame(ui.window());

    ASSERT_TRUE(ui.waitForItem("startup-failure"));
    EXPECT_EQ(console.bootLines().last(), "tovrin boot: nimbra \u2026") << "a failing step prints only its first line";
    EXPECT_EQ(QQmlProperty::read(ui.findObject("startup-error"), "text").toString(),
              "Could not build the configuration facade");

    f.failNimbra = false;
    // Emptied before the click so that first() below is a line of the retry.
    console.lines.clear();
    ASSERT_TRUE(ui.click("startup-retry"));
    ASSERT_TRUE(ui.waitForItem("tovrin-app"));
    const QStringList lines = console.bootLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "tovrin boot: system chrome \u2026") << "the retry starts from the first step";
    EXPECT_TRUE(lines.last().startsWith("tovrin boot: handing off to"));
}
