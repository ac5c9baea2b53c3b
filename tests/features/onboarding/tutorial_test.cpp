/*
 * Tests the user guide in three layers: the fixed list of eight steps with its index helpers, the
 * notifier that holds the current page and the skipped steps, and the sheet that shows them. The
 * sheet tests go through GuideFixture in the order load, open, then press, and each opening starts
 * with a fresh state. Presses change the state at once and the pages slide after it, while a swipe
 * moves the pages first and the state follows.
 */
#include "features/onboarding/domain/tutorial_usecases.h"
#include "features/onboarding/presentation/tutorial_tour_notifier.h"
#include "support/gestures.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

TEST(TutorialUsecases, ProgressLabelClampsToTheEightSteps) {
    // The index is clamped to 0..7 and then shown counting from one: -3 becomes 0 and reads Step 1
    // of 8, while 12 becomes 7 and reads Step 8 of 8.
    const std::vector<std::pair<int, QString>> cases{
        {-3, "Step 1 of 8"}, {0, "Step 1 of 8"}, {1, "Step 2 of 8"}, {7, "Step 8 of 8"}, {8, "Step 8 of 8"},
        {12, "Step 8 of 8"}};
    for (const auto &[index, label] : cases) {
        EXPECT_EQ(TutorialUsecases::progressLabel(index), label) << index;
        EXPECT_EQ(TutorialUsecases::boundedIndex(index), std::clamp(index, 0, 7)) << index;
    }
}

TEST(TutorialUsecases, StepsInOrderWithTheirTypographicCharacters) {
    const QList<TutorialStep> &steps = TutorialUsecases::steps();
    QStringList ids;
    for (const TutorialStep &step : steps)
        ids << step.id;
    // The order is part of the contract: a step's position here is its page number, and the tests
    // below rely on tasks being 2, roadmap 3 and account 7.
    EXPECT_EQ(ids, QStringList({"dashboard", "projects", "tasks", "roadmap", "planner", "focus", "repositories",
                                "account"}));
    EXPECT_EQ(steps[2].where, QString::fromUtf8("Open a project \u2192 Tasks"));
    EXPECT_EQ(steps[7].where, QString::fromUtf8("Dashboard \u2192 Settings"));
    EXPECT_TRUE(steps[2].note->contains(QString::fromUtf8("\u201crefs TVK-42\u201d")));
    EXPECT_TRUE(steps[4].note->contains(QString::fromUtf8("project\u2014not merely")));
    EXPECT_FALSE(steps[1].note.has_value()) << "projects has no note";
    EXPECT_EQ(steps[3].tips.size(), 5);
    EXPECT_EQ(steps[7].tips.size(), 5);
    for (int i : {0, 1, 2, 4, 5, 6})
        EXPECT_EQ(steps[i].tips.size(), 4) << steps[i].id.toStdString();
}

TEST(TutorialTourNotifier, MovesWithinBoundsAndMarksEachSkippedStepOnce) {
    TutorialTourNotifier tour;
    // Stays attached for the whole test and checks the model's signals and indexes as it changes;
    // in Fatal mode an inconsistency ends the run at once instead of adding a failure.
    QAbstractItemModelTester tester(tour.steps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy rowsChanged(tour.steps(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(tour.steps(), &QAbstractItemModel::modelReset);
    EXPECT_EQ(tour.page(), 0);
    EXPECT_TRUE(tour.state().skippedStepIds.isEmpty());

    tour.goTo(12);
    EXPECT_EQ(tour.page(), 7);
    tour.goTo(-1);
    EXPECT_EQ(tour.page(), 0);

    tour.goTo(2);
    tour.skipCurrent();
    // skipCurrent() marks the step without moving, so the second call meets the same step and must
    // leave both the set and the row signal alone.
    tour.skipCurrent();
    EXPECT_EQ(tour.state().skippedStepIds, QSet<QString>{"tasks"}) << "skipping the same step twice leaves one mark";
    // The spy has also watched the three moves above, so a count of one shows that changing the
    // page touches no row.
    ASSERT_EQ(rowsChanged.size(), 1) << "only the skipped row changed";
    EXPECT_EQ(rowsChanged[0][0].value<QModelIndex>().row(), 2);
    tour.goTo(5);
    tour.skipCurrent();
    EXPECT_EQ(tour.state().skippedStepIds, (QSet<QString>{"tasks", "focus"}));
    EXPECT_TRUE(tour.steps()->index(5).data(TutorialStepModel::SkippedRole).toBool());
    EXPECT_FALSE(tour.steps()->index(4).data(TutorialStepModel::SkippedRole).toBool());
    // Marks are applied by changing single rows. A model reset would make a view rebuild all its
    // delegates.
    EXPECT_EQ(reset.size(), 0);
}

namespace {

// A screen with one button that opens the guide, counting how often the guide closed.
const QByteArray kOpener = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Onboarding
Rectangle {
    id: root
    color: Theme.canvas
    property int closed: 0
    function open() { TutorialTourSheet.show(root, () => root.closed++) }
}
)";

// Hosts the guide in a bare window and reads it by object name. Items are looked up anew at each
// call, because closing the sheet removes them and the next opening makes others.
struct GuideFixture {
    QmlHarness ui;

    bool load(QSize size, bool dark = false) {
        if (!ui.loadInline(kOpener, {}, size))
            return false;
        ui.setDarkTheme(dark);
        return true;
    }
    bool open() {
        QMetaObject::invokeMethod(ui.root(), "open");
        return ui.waitForOpenSheet("tutorial-pages") && ui.waitForScreen();
    }
    // Waits for the pages to end their slide on the step the state names.
    bool slid() {
        return ui.waitFor([&] {
            QQuickItem *pages = ui.find("tutorial-pages");
            // Before layout the width is 0, and with contentX at 0 the distance would be 0 for any
            // page; the width test keeps that from counting as the end of a slide. With pages 600
            // wide, page 3 has to reach 1800.
            return pages && pages->width() > 0 &&
                   qAbs(pages->property("contentX").toReal() - page() * pages->width()) < 1;
        });
    }
    // Presses a control once the last state change is laid out: the state now moves with the
    // press, and a click before the next frame would land on the buttons' old places.
    bool press(const QString &name) {
        ui.settle(30);
        return ui.click(name);
    }
    TutorialTourNotifier *tour() { return qobject_cast<TutorialTourNotifier *>(ui.findObject("tutorial-tour-state")); }
    // -1 stands for no open guide. No step has that index, so a wait for a page cannot succeed
    // while the sheet is missing.
    int page() { return tour() ? tour()->page() : -1; }
    int closed() { return ui.root()->property("closed").toInt(); }
    QString read(const QString &name, const char *property = "label") {
        QObject *object = ui.findObject(name);
        // The context lets attached properties ("Accessible.name") resolve.
        return object ? QQmlProperty(object, QString::fromLatin1(property), qmlContext(object)).read().toString()
                      : QStringLiteral("<missing>");
    }
    // False covers both a hidden item and one that was never created, so the negative checks below
    // accept either.
    bool visible(const QString &name) {
        QQuickItem *item = ui.find(name);
        return item && item->isVisible();
    }
    bool gone() { return ui.waitFor([&] { return ui.find("tutorial-tour") == nullptr; }); }
};

} // namespace

TEST(TutorialTourSheet, WideForwardBackListAndSkipMarks) {
    GuideFixture f;
    ASSERT_TRUE(f.load({1200, 860}));
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.read("sheet-title", "text"), "Tovrin user guide");
    EXPECT_EQ(f.read("sheet-subtitle", "text"), "Open it when you need it. Skip any step or cancel at any time.");
    ASSERT_TRUE(f.visible("tutorial-desktop-actions"));
    EXPECT_FALSE(f.visible("tutorial-previous")) << "no Previous on the first step";
    EXPECT_FALSE(f.visible("tutorial-progress"));
    EXPECT_EQ(f.read("tutorial-next"), "Next");
    EXPECT_EQ(f.read("tutorial-step-dashboard", "Accessible.name"), "Start from the Dashboard");

    ASSERT_TRUE(f.press("tutorial-next"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 1; }));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.visible("tutorial-previous"); }));
    EXPECT_EQ(f.read("tutorial-previous"), "Previous");

    // On this step skipping does two things, marking projects and moving on to page 2. Dashboard
    // was left with Next and stays unmarked.
    ASSERT_TRUE(f.press("tutorial-skip-step"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 2; }));
    EXPECT_TRUE(f.visible("tutorial-nav-skipped-projects")) << "the skipped step is marked in the list";
    EXPECT_FALSE(f.visible("tutorial-nav-skipped-dashboard"));

    ASSERT_TRUE(f.press("tutorial-previous"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 1; }));

    // The list moves straight to a step; the last one finishes instead of moving on.
    ASSERT_TRUE(f.press("tutorial-nav-roadmap"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 3; }));
    ASSERT_TRUE(f.slid());
    for (const bool dark : {false, true}) {
        f.ui.setDarkTheme(dark);
        f.ui.settle(100);
        f.ui.saveScreenshot(QStringLiteral("tutorial-%1-1200").arg(dark ? "dark" : "light"));
    }
    ASSERT_TRUE(f.press("tutorial-nav-account"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 7; }));
    EXPECT_EQ(f.read("tutorial-next"), "Finish");
    // On the last step there is no page to move to, so skipping closes the sheet and the host's
    // counter goes from 0 to 1; Finish further down takes it to 2.
    ASSERT_TRUE(f.press("tutorial-skip-step"));
    EXPECT_TRUE(f.gone()) << "Skip step on the last step closes the guide";
    EXPECT_EQ(f.closed(), 1);

    // A new opening starts over: step 1, nothing skipped.
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.page(), 0);
    EXPECT_FALSE(f.visible("tutorial-nav-skipped-projects"));
    EXPECT_FALSE(f.visible("tutorial-nav-skipped-account"));
    ASSERT_TRUE(f.press("tutorial-nav-account"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 7; }));
    ASSERT_TRUE(f.press("tutorial-next"));
    EXPECT_TRUE(f.gone()) << "Finish closes the guide";
    EXPECT_EQ(f.closed(), 2);
}

TEST(TutorialTourSheet, CompactProgressButtonsAndCancel) {
    GuideFixture f;
    ASSERT_TRUE(f.load({400, 860}));
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(f.visible("tutorial-desktop-actions"));
    EXPECT_EQ(f.ui.find("tutorial-nav-dashboard"), nullptr) << "no step list in a compact window";
    EXPECT_EQ(f.read("tutorial-progress-label", "text"), "Step 1 of 8");
    EXPECT_EQ(f.read("tutorial-next"), "Next step");
    EXPECT_EQ(f.read("tutorial-previous"), "Previous step");
    // The compact layout keeps the button in place and dims it, where the wide one hides it, so
    // the press below can check that it does nothing.
    EXPECT_EQ(f.read("tutorial-previous", "opacity").toDouble(), 0.4) << "Previous step is disabled on the first step";
    EXPECT_EQ(f.read("tutorial-skip-step"), "Skip this step");
    EXPECT_EQ(f.read("tutorial-cancel"), "Cancel tutorial");

    ASSERT_TRUE(f.press("tutorial-previous"));
    ASSERT_TRUE(f.slid());
    EXPECT_EQ(f.page(), 0);
    ASSERT_TRUE(f.press("tutorial-next"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.read("tutorial-progress-label", "text") == "Step 2 of 8"; }));
    ASSERT_TRUE(f.press("tutorial-skip-step"));
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 2; }));
    EXPECT_EQ(f.tour()->state().skippedStepIds, QSet<QString>{"projects"});
    ASSERT_TRUE(f.slid());
    for (const bool dark : {false, true}) {
        f.ui.setDarkTheme(dark);
        f.ui.settle(100);
        f.ui.saveScreenshot(QStringLiteral("tutorial-%1-400").arg(dark ? "dark" : "light"));
    }
    ASSERT_TRUE(f.press("tutorial-cancel"));
    EXPECT_TRUE(f.gone());
    EXPECT_EQ(f.closed(), 1);

    // The sheet's own close control cancels too.
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.ui.click("sheet-close"));
    EXPECT_TRUE(f.gone());
    EXPECT_EQ(f.closed(), 2);
}

TEST(TutorialTourSheet, ASkipPressedDuringTheSlideMarksTheStepBeingShown) {
    GuideFixture f;
    ASSERT_TRUE(f.load({1200, 860}));
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.press("tutorial-next"));
    EXPECT_EQ(f.page(), 1) << "the state follows the press at once";
    // press() pauses 30 ms but does not wait for the slide, so the skip has to take its step from
    // the state and not from the position of the pages. From page 0 that means: Next gives 1, the
    // skip marks projects and gives 2.
    ASSERT_TRUE(f.press("tutorial-skip-step"));
    // The end of the slide sets the state from the page shown: what it marks is known after it.
    ASSERT_TRUE(f.slid()) << "the slide ends on the step after the skipped one";
    EXPECT_TRUE(f.visible("tutorial-nav-skipped-projects"));
    EXPECT_FALSE(f.visible("tutorial-nav-skipped-dashboard")) << "the step left behind is not the one skipped";
    EXPECT_EQ(f.page(), 2);
}

TEST(TutorialTourSheet, SwipingMovesTheStateWithThePage) {
    GuideFixture f;
    ASSERT_TRUE(f.load({720, 860}));
    ASSERT_TRUE(f.open());
    for (const bool dark : {false, true}) {
        f.ui.setDarkTheme(dark);
        f.ui.settle(100);
        f.ui.saveScreenshot(QStringLiteral("tutorial-%1-720").arg(dark ? "dark" : "light"));
    }
    QQuickItem *pages = f.ui.find("tutorial-pages");
    ASSERT_NE(pages, nullptr);
    // A leftward swipe from 80% to 10% of the width: with pages 600 wide, from 480 to 60. It
    // covers most of a page, enough to come to rest on the next one.
    const QPointF from = pages->mapToScene(QPointF(pages->width() * 0.8, pages->height() / 2));
    const QPointF to = pages->mapToScene(QPointF(pages->width() * 0.1, pages->height() / 2));
    ASSERT_TRUE(dragUntil(f.ui.window(), from.toPoint(), to.toPoint(), [&] { return pages->property("dragging").toBool(); }, 10))
        << "the pages never took the swipe";
    QTest::mouseRelease(f.ui.window(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    ASSERT_TRUE(f.ui.waitFor([&] { return f.page() == 1; })) << "a swipe to the next step moves the state";
}
