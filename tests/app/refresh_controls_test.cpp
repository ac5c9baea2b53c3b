#include "app/app_fixture.h"
#include "support/gestures.h"

#include <gtest/gtest.h>

#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

TEST(RefreshControls, ButtonSyncsSaysSyncedAndRestsWhileASyncRuns) {
    AppFixture f(true, SyncActivity::Idle);
    ASSERT_TRUE(f.load());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
    // Activating the window may have started a resume sync; let it end.
    ASSERT_TRUE(f.ui.waitFor([&] { return !f.sync->syncing(); }));
    QQuickItem *button = AppFixture::findIn(f.find("dashboard-screen"), "desktop-refresh-button");
    ASSERT_NE(button, nullptr);
    f.ui.click(button);
    ASSERT_TRUE(f.ui.waitFor([&] { return !f.toasts->shown.empty(); }));
    EXPECT_EQ(f.toasts->shown.back(), std::make_pair(ToastSink::Kind::Success, QString("Synced")));

    f.sync->set(SyncActivity::Syncing);
    EXPECT_FALSE(button->property("available").toBool());
    EXPECT_FALSE(button->property("interactive").toBool());
    const int asked = f.sync->asked;
    f.ui.click(button);
    f.ui.settle(20);
    EXPECT_EQ(f.sync->asked, asked) << "a dimmed button does nothing";
    // Its tooltip still says what it does.
    QTest::mouseMove(f.ui.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
    EXPECT_TRUE(f.ui.waitFor([&] {
        auto *tip = button->findChild<QObject *>(QStringLiteral("vask-icon-button-tooltip"));
        return tip && tip->property("visible").toBool() && tip->property("text").toString() == QStringLiteral("Refresh");
    }));
    f.sync->set(SyncActivity::Idle);
    EXPECT_TRUE(button->property("interactive").toBool());
}

TEST(RefreshControls, SignedOutPullShowsOnlyTheInfoToast) {
    for (const bool dark : {false, true}) {
        AppFixture f(true, SyncActivity::LocalOnly);
        ASSERT_TRUE(f.load({900, 700}, dark));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
        // The cards are placed on a frame: a list that grows under the pointer springs back.
        ASSERT_TRUE(f.ui.waitForScreen());
        QQuickItem *screen = f.find("dashboard-screen");
        auto *list = AppFixture::findIn(screen, "dashboard-list");
        ASSERT_NE(list, nullptr);
        // The pull-to-refresh that shows this indicator tells whether the pull is past its threshold.
        QQuickItem *indicator = AppFixture::findIn(screen, "sync-refresh-indicator");
        ASSERT_NE(indicator, nullptr);
        // Drag the list down well past its top and let go.
        const QPoint start = list->mapToScene(QPointF(list->width() / 2, 200)).toPoint();
        ASSERT_TRUE(dragUntil(f.ui.window(), start, start + QPoint(0, 200),
                              [&] { return indicator->parentItem()->property("armed").toBool(); }))
            << "the list was never pulled past its threshold";
        ASSERT_TRUE(f.ui.waitForFrame());
        f.ui.saveScreenshot(QString("refresh-pull-%1").arg(dark ? "dark" : "light"));
        QTest::mouseRelease(f.ui.window(), Qt::LeftButton, {}, start + QPoint(0, 200));
        ASSERT_TRUE(f.ui.waitFor([&] { return !f.toasts->shown.empty(); }));
        EXPECT_EQ(f.toasts->shown.back(),
                  std::make_pair(ToastSink::Kind::Info, QString::fromUtf8("Signed out — this device is up to date locally")));
        EXPECT_EQ(f.sync->cycles, 0);
    }
}
