/*
 * Loads small inline QML scenes built on Tovrin.Core and checks from C++ how its widgets lay out,
 * what they show and how they answer mouse and keyboard. Each test creates its own QmlHarness,
 * stops if the root is null, lets the scene settle or waits for a condition, and then reads QML
 * properties, item geometry or a grabbed image. Tests that loop build a fresh harness per pass
 * unless they measure several items of one scene, so no state carries over between scenes. Items
 * are mostly reached by objectName, so a name in the QML text and the one passed to find must
 * change together.
 */
#include "core/utils/app_version.h"
#include "support/gestures.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QTest>

using tovrin::test::QmlHarness;
using tovrin::test::dragUntil;

namespace {

// One item gets three texts in turn: one that fits, one that does not, and one that fits again.
// The flag is thus seen staying down, rising and being cleared.
TEST(OneShotMarquee, PlaysOnlyTextThatDoesNotFitAndOnlyOncePerText) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
OneShotMarquee { width: 200; text: "short" }
)", {}, {200, 30});
    ASSERT_TRUE(root);
    // A check that something did not happen needs time to pass first. Without it, played would be
    // false merely because nothing had run yet.
    h.settle(50);
    EXPECT_FALSE(root->property("played").toBool());

    root->setProperty("text", QStringLiteral("octo-org/a-repository-name-far-too-long-for-two-hundred-pixels"));
    EXPECT_TRUE(h.waitFor([&] { return root->property("played").toBool(); }));
    // It waits 900 ms, then scrolls towards the end.
    EXPECT_TRUE(h.waitFor([&] { return root->property("contentX").toDouble() > 0; }));

    // A new text clears the flag and starts from the beginning.
    root->setProperty("text", QStringLiteral("fits"));
    h.settle(50);
    EXPECT_FALSE(root->property("played").toBool());
    EXPECT_DOUBLE_EQ(root->property("contentX").toDouble(), 0);
}

// A header created before its page has a width lays out once the width arrives, with or
// without actions: the title fills the row and the header is as tall as its texts.
TEST(ScreenHeader, LaysOutWhenItsWidthArrivesAfterCreation) {
    for (const bool withAction : {false, true}) {
        SCOPED_TRACE(withAction ? "with an action" : "without actions");
        QmlHarness h;
        // The QByteArray around the first literal is what lets + join the parts, since two bare
        // literals cannot be added. The false pass loads an empty actions list, the true pass a
        // list with one button.
        QObject *root = h.loadInline(QByteArray(R"(
import QtQuick
import Tovrin.Core
Item {
    property alias box: box
    Item {
        id: box
        width: 0
        ScreenHeader {
            objectName: "header"
            anchors.left: parent.left
            anchors.right: parent.right
            contentWidth: VaskContentWidth.Reading
            title: "Focus"
            subtitle: "Nothing tracked yet today."
            actions: [ )") + (withAction ? R"(VaskIconButton { objectName: "header-add"; icon: "add"; tooltip: "Add" })" : "") +
                                         R"( ]
        }
    }
}
)",
                                     {}, {1200, 400});
        ASSERT_TRUE(root);
        h.settle(50);
        auto *box = root->property("box").value<QQuickItem *>();
        ASSERT_TRUE(box);
        // The box starts at width 0 and the header is anchored to both its sides, so this one
        // assignment gives the header its width after creation.
        box->setWidth(1200);
        h.settle(50);
        QQuickItem *header = h.find("header");
        QQuickItem *title = h.find("screen-header-title");
        ASSERT_TRUE(header && title);
        EXPECT_GT(title->width(), 500);
        EXPECT_FALSE(title->property("truncated").toBool());
        // The header must hold the title plus 12 + 16 = 28 of spacing. The subtitle adds its own
        // height, so this is a lower bound and not an equality.
        EXPECT_GE(header->height(), 12 + title->height() + 16);
        EXPECT_GT(title->height(), 20);
        if (withAction) {
            QQuickItem *add = h.find("header-add");
            ASSERT_TRUE(add);
            // Both edges are mapped into the header's coordinates, because x values taken from
            // items with different parents cannot be compared directly.
            const QPointF right = add->mapToItem(header, QPointF(add->width(), 0));
            const QPointF titleRight = title->mapToItem(header, QPointF(title->width(), 0));
            EXPECT_LE(titleRight.x(), add->mapToItem(header, QPointF(0, 0)).x()) << "the title leaves the action its room";
            // At a header width of 1200 the 760 wide content is centred, leaving (1200 - 760) / 2
            // = 220 on each side. With 20 more inside it, the button's right edge belongs at 1200
            // - 220 - 20 = 960, give or take 1.
            EXPECT_NEAR(right.x(), header->width() - (header->width() - 760) / 2 - 20, 1) << "the action stands at the right";
        }
    }
}

TEST(StaggeredEntry, DelayGrowsWithTheIndexUpToSix) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property var delays: [entryA.delay, entryB.delay, entryC.delay]
    StaggeredEntry { id: entryA; index: -3; Rectangle { height: 10 } }
    StaggeredEntry { id: entryB; index: 2; Rectangle { height: 10 } }
    StaggeredEntry { id: entryC; index: 9; Rectangle { objectName: "late"; height: 10 } }
}
)");
    ASSERT_TRUE(root);
    // The index is held between 0 and 6 and each step adds 40: -3 counts as 0 and gives 0, 2 gives
    // 80, and 9 counts as 6 and gives 240.
    EXPECT_EQ(root->property("delays").toList(), QVariantList({0, 80, 240}));
    QQuickItem *late = h.find("late");
    // The entry with the longest delay is the one followed. Both values are compared exactly, so
    // the entry has to come to rest on full opacity and y 0, not merely near them.
    EXPECT_TRUE(h.waitFor([&] { return late->opacity() == 1.0 && late->y() == 0; }));
}

TEST(AppVersionLabel, ReadsTheVersionItselfAndTakesNoSpaceWhileItIsUnknown) {
    struct Case {
        std::optional<QString> version;
        // Read only when version holds a value; the unknown case checks sizes instead.
        QString shown;
    };
    for (const Case &c : {Case{QStringLiteral("1.4.0+52"), QStringLiteral("Tovrin 1.4.0+52")}, Case{std::nullopt, {}}}) {
        QmlHarness h;
        tovrin::AppVersion version(c.version);
        // Installed before the scene is loaded, so the version is already there when the label is
        // created.
        tovrin::AppVersion::installFor(h.engine(), &version);
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
AppVersionLabel {}
)");
        ASSERT_TRUE(root);
        QQuickItem *label = qobject_cast<QQuickItem *>(root);
        if (c.version) {
            EXPECT_GT(label->implicitHeight(), 0);
            EXPECT_TRUE(label->isVisible());
            // value(0) gives null instead of reading out of range when the label has no children,
            // which the next assert then reports. The text has to stay the label's first child
            // item for this to find it.
            QObject *text = label->childItems().value(0);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->property("text").toString(), c.shown);
        } else {
            // Both implicit sizes must be zero, or a layout around the label would reserve room
            // for a text that is not there.
            EXPECT_DOUBLE_EQ(label->implicitHeight(), 0);
            EXPECT_DOUBLE_EQ(label->implicitWidth(), 0);
        }
    }
    // Without an installed one, the label reads the provider: the build's own version.
    QmlHarness h;
    QObject *root = h.loadInline("import QtQuick\nimport Tovrin.Core\nAppVersionLabel {}\n");
    ASSERT_TRUE(root);
    // This container reads the provider apart from the label, so the two results can be compared.
    // An unknown build version is compared as an empty string.
    tovrin::ProviderContainer container;
    EXPECT_EQ(root->property("version").toString(), container.read(tovrin::appVersionProvider).value_or(QString()));
}

// The missing back button is seen indirectly, from where the first page's title starts. After the
// push the button itself is measured, and a click on it must bring the depth back from 2 to 1.
TEST(VaskScaffold, FirstPageShowsNoBackButtonAndPushedPageDoes) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import QtQuick.Controls.Basic
import Tovrin.Core
StackView {
    id: stack
    initialItem: VaskScaffold { objectName: "first"; title: "Projects"; contentWidth: VaskContentWidth.Grid }
    Component { id: second; VaskScaffold { objectName: "second"; title: "Tovrin"; contentWidth: VaskContentWidth.Working } }
    function pushSecond() { stack.push(second) }
}
)", {}, {900, 600});
    ASSERT_TRUE(root);
    QQuickItem *title = h.find("vask-app-bar-title");
    ASSERT_TRUE(title);
    // Left padding 20, the empty back button, then 8.
    EXPECT_DOUBLE_EQ(title->mapToItem(h.find("first"), QPointF(0, 0)).x(), 20 + 8 + (900 - 900) / 2);

    QMetaObject::invokeMethod(root, "pushSecond");
    // The depth alone is not enough: the transition may still be running, and a click aimed at a
    // moving button could miss it.
    ASSERT_TRUE(h.waitFor([&] { return root->property("busy").toBool() == false && root->property("depth").toInt() == 2; }));
    QQuickItem *second = h.find("second");
    ASSERT_TRUE(second);
    QQuickItem *back = nullptr;
    // Both pages are alive in the stack at this point and either may hold an item of this name, so
    // the search stays within the second page.
    for (auto *child : second->findChildren<QQuickItem *>())
        if (child->objectName() == "vask-back-button")
            back = child;
    ASSERT_TRUE(back);
    EXPECT_EQ(back->implicitWidth(), 44);
    h.click(back);
    EXPECT_TRUE(h.waitFor([&] { return root->property("depth").toInt() == 1; }));
}

TEST(VaskAppBar, RouterThatCanPopShowsBackButtonAndClickPops) {
    QmlHarness h;
    // Stands in for the app's Router, which lives outside the item tree.
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property QtObject router: QtObject {
        property bool canPop: false
        property int pops: 0
        function pop() { pops++; canPop = false }
    }
    VaskAppBar { width: 600; title: "Settings"; router: parent.router; backButtonObjectName: "page-back" }
}
)", {}, {600, 200});
    ASSERT_TRUE(root);
    QObject *router = root->property("router").value<QObject *>();
    QQuickItem *back = h.find("page-back");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->implicitWidth(), 0) << "nothing to go back to";

    router->setProperty("canPop", true);
    // Read straight after canPop changes, with no settling in between, so the width has to follow
    // at once and not through an animation.
    EXPECT_EQ(back->implicitWidth(), 44);
    h.click(back);
    // pop() counts the call and sets canPop back to false, so one click must both raise the count
    // to 1 and fold the button from 44 to 0 again.
    EXPECT_EQ(router->property("pops").toInt(), 1);
    EXPECT_EQ(back->implicitWidth(), 0);
}

TEST(VaskPressable, OnlyLongPressHandlerMakesItPressableButTapsDoNothing) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskCard {
    property int longPresses: 0
    property var haptics: []
    objectName: "card"
    longPressHandler: () => longPresses++
    onHapticRequested: kind => haptics = haptics.concat([kind])
    Rectangle { implicitWidth: 100; implicitHeight: 40 }
}
)", {}, {200, 100});
    ASSERT_TRUE(root);
    auto *card = qobject_cast<QQuickItem *>(root);
    EXPECT_TRUE(card->activeFocusOnTab());
    h.click(card);
    // Keys go to the item with active focus. Without this line Space could miss the card, and the
    // count of 0 below would prove nothing.
    card->forceActiveFocus();
    h.pressKey(Qt::Key_Space);
    EXPECT_EQ(root->property("longPresses").toInt(), 0);
    // A right click triggers the long press handler at once, so no hold time has to be waited out.
    h.click(card, Qt::RightButton);
    EXPECT_EQ(root->property("longPresses").toInt(), 1);
    // The list gathers each haptic kind since loading. Exactly one entry means that the left click
    // and Space before it asked for none.
    EXPECT_EQ(root->property("haptics").toList(), QVariantList({QStringLiteral("mediumImpact")}));

    // A press shrinks it.
    const QPoint centre(card->width() / 2, card->height() / 2);
    // Press and release are sent separately because the pressed state can only be seen between
    // them. The card is the scene's root, so its own centre serves as a window position.
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_TRUE(root->property("pressed").toBool());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, centre);
}

// The same list is pulled twice, first by 30 and then by 250, and the refresh count is read after
// each release: 0, then 1.
TEST(VaskPullToRefresh, PullingPastTheThresholdAsksOnce) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    property int refreshes: 0
    ListView {
        id: list
        objectName: "list"
        anchors.fill: parent
        model: 30
        delegate: Rectangle { width: list.width; height: 40 }
    }
    VaskPullToRefresh { flickable: list; refreshHandler: () => refreshes++ }
}
)", {}, {300, 400});
    ASSERT_TRUE(root);
    QQuickItem *list = h.find("list");
    QQuickItem *indicator = h.find("pull-to-refresh-indicator");
    ASSERT_TRUE(list && indicator);
    // What the pull has reached, as the pull-to-refresh around the list holds it.
    const auto pulled = [&] { return indicator->parentItem()->property("pull").toReal(); };
    // Tells the two pulls apart: the long one is held until this is true, the short one has to be
    // seen while it is still false.
    const auto armed = [&] { return indicator->parentItem()->property("armed").toBool(); };
    // Drags down from a point near the top of the list until the given condition holds, then lets
    // go at the end point. ASSERT_TRUE returns from the lambda alone, which is why the lambda must
    // return nothing.
    auto pull = [&](int dy, const std::function<bool()> &reached) {
        const QPoint p(150, 50);
        ASSERT_TRUE(dragUntil(h.window(), p, p + QPoint(0, dy), reached)) << "a pull by " << dy << " never took hold";
        QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, p + QPoint(0, dy));
        // The list springs back before the next pull starts from the top.
        EXPECT_TRUE(h.waitFor([&] { return !list->property("moving").toBool() && list->property("contentY").toReal() == 0; }));
    };
    // !armed() already holds before the drag starts, so pulled() > 0 is needed as well to show
    // that the list really moved.
    pull(30, [&] { return pulled() > 0 && !armed(); });
    EXPECT_EQ(root->property("refreshes").toInt(), 0);
    pull(250, armed);
    EXPECT_EQ(root->property("refreshes").toInt(), 1);
}

} // namespace

namespace {

// Searches depth first, an item before its children, and returns the first text item whose text
// matches exactly, or null. The texts sit inside the widgets and have no objectName set here, so
// their wording is the key. Asking for the class by name avoids Qt's private headers.
QQuickItem *textItem(QQuickItem *item, const QString &text) {
    if (!item)
        return nullptr;
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *hit = textItem(child, text))
            return hit;
    return nullptr;
}

// A style's line height is a multiple of its font size (not of the font's own line spacing,
// which for Inter is about a fifth more): each line of a wrapped text takes exactly that.
TEST(TextStyles, LinesAreTheStyleHeightTimesTheFontSize) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    width: 240
    SectionHeader { width: parent.width; title: "Section header that wraps onto a second line" }
    InfoHint { width: parent.width; icon: "info"; text: "An inline hint long enough to wrap onto more than one line of text" }
    EmptyState { width: parent.width; icon: "inbox"; title: "Nothing"; message: "A message long enough to wrap onto a second line here" }
}
)", {}, {240, 800});
    ASSERT_TRUE(root);
    struct Case {
        const char *text;
        // Height expected for each line after the first: the font size times the style's factor.
        double lineHeight;
    };
    // The products are 19.8, 17.5 and 20.3. The strings must repeat those in the scene letter for
    // letter, because textItem compares whole texts.
    const Case cases[] = {
        {"Section header that wraps onto a second line", 18 * 1.1},
        {"An inline hint long enough to wrap onto more than one line of text", 12.5 * 1.4},
        {"A message long enough to wrap onto a second line here", 14 * 1.45},
    };
    for (const Case &c : cases) {
        QQuickItem *text = textItem(qobject_cast<QQuickItem *>(root), QString::fromUtf8(c.text));
        ASSERT_TRUE(text) << c.text;
        const int lines = text->property("lineCount").toInt();
        // With a single line the division by lines - 1 below would be a division by zero, so this
        // has to stop the test.
        ASSERT_GE(lines, 2) << c.text;
        const double tall = text->property("contentHeight").toDouble();
        // Qt keeps a first line whose font is taller than the line height whole; the lines below
        // it each add exactly the line height.
        text->setProperty("text", QStringLiteral("A"));
        // Subtracting the one-line height removes whatever the first line takes. With three lines
        // of 19.8, for example, tall - one is 39.6, and 39.6 / 2 gives 19.8 again.
        const double one = text->property("contentHeight").toDouble();
        EXPECT_NEAR((tall - one) / (lines - 1), c.lineHeight, 0.01) << c.text;
    }
}

} // namespace

namespace {

// Surfaces and cards keep their content inside their box: a child larger than the box paints
// nothing outside it (and, where the padding leaves the corners open, the box masks them).
TEST(VaskSurfaceAndCards, ContentStaysInsideTheBox) {
    // Each 100 by 100 box gets a red child of 300 by 300 on a white ground, so content that leaks
    // out shows as a pixel that is not white.
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    color: "white"
    VaskSurface { objectName: "open"; x: 20; y: 20; width: 100; height: 100; radius: 24; padding: 0
        Rectangle { width: 300; height: 300; color: "red" } }
    VaskSurface { objectName: "padded"; x: 200; y: 20; width: 100; height: 100; radius: 24; padding: 18
        Rectangle { width: 300; height: 300; color: "red" } }
    SurfaceCard { x: 20; y: 200; width: 100; height: 100; Rectangle { width: 300; height: 300; color: "red" } }
    GlassPanel { x: 200; y: 200; width: 100; height: 100; Rectangle { width: 300; height: 300; color: "red" } }
}
)", {}, {400, 400});
    ASSERT_TRUE(root);
    h.settle(50);
    // With padding 0 the child's corner lies about 34 from the centre of the corner arc, beyond
    // the radius of 24, so it has to be masked. With padding 18 it lies 6 away on each axis, about
    // 8.5, well within the arc, and no mask is needed.
    EXPECT_TRUE(h.find(QStringLiteral("open"))->property("roundClip").toBool());
    EXPECT_FALSE(h.find(QStringLiteral("padded"))->property("roundClip").toBool());
    const QImage shot = h.grab();
    // The grabbed image can have more pixels than the 400 units of the scene. At a scale of 2, the
    // point (125, 60) is read at pixel (250, 120).
    const double scale = double(shot.width()) / 400;
    // Just right of and below each box.
    for (const QPoint outside : {QPoint(125, 60), QPoint(60, 125), QPoint(305, 60), QPoint(125, 260), QPoint(305, 260)}) {
        // The first box ends at 120, so (125, 60) lies 5 beyond its right edge, while its
        // unclipped child would reach 320 and paint that point red. The other points lie 5 outside
        // their boxes in the same way.
        const QColor pixel = shot.pixelColor(int(outside.x() * scale), int(outside.y() * scale));
        EXPECT_EQ(pixel.rgb(), QColor(Qt::white).rgb()) << outside.x() << "," << outside.y();
    }
}

} // namespace
