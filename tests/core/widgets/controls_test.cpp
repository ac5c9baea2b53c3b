#include "support/qml_errors.h"
#include "support/patience.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <QTest>
#include <QtQml/qqml.h>

using tovrin::test::QmlHarness;

namespace {


TEST(VaskButton, LoadingIgnoresTapsAndKeysAndStaysAtFullStrength) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property int presses: 0
    property bool loading: true
    VaskButton { objectName: "save"; label: "Save"; loading: parent.loading; pressHandler: () => presses++ }
    VaskButton { objectName: "inert"; label: "Nothing" }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *save = h.find("save");
    ASSERT_TRUE(save);
    h.click(save);
    save->forceActiveFocus();
    h.pressKey(Qt::Key_Space);
    h.pressKey(Qt::Key_Return);
    EXPECT_EQ(root->property("presses").toInt(), 0);
    EXPECT_DOUBLE_EQ(save->opacity(), 1.0);
    EXPECT_TRUE(h.find("vask-button-spinner")->isVisible());
    const QPoint centre = save->mapToScene(QPointF(save->width() / 2, 26)).toPoint();
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_FALSE(save->property("pressed").toBool());
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, centre);

    root->setProperty("loading", false);
    h.click(save);
    EXPECT_EQ(root->property("presses").toInt(), 1);

    // Without a handler: dimmed and never focused.
    QQuickItem *inert = h.find("inert");
    EXPECT_TRUE(h.waitFor([&] { return inert->opacity() == 0.4; }));
    EXPECT_FALSE(inert->activeFocusOnTab());
}

TEST(VaskSegmented, TapsClampToTheEndsAndOnlyReportChanges) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskSegmented {
    property var reported: []
    width: 306
    labels: ["Day", "Week", "Month"]
    selectedIndex: 1
    changeHandler: i => reported = reported.concat([i])
}
)", {}, {306, 40});
    ASSERT_TRUE(root);
    auto tapAt = [&](int x) { QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 20)); };
    tapAt(1);    // left of the first segment's inner edge
    tapAt(150);  // the selected segment: nothing
    tapAt(305);  // the last segment
    EXPECT_EQ(root->property("reported").toList(), QVariantList({0, 2}));
    // The control keeps showing what it was given.
    EXPECT_EQ(root->property("selectedIndex").toInt(), 1);
}

TEST(VaskSwitch, TapReportsTheOppositeAndDragNeedsHalfTheTravel) {
    struct Case {
        int dragBy;
        QVariantList expected;
    };
    for (const Case &c : {Case{0, {true}}, Case{9, {}}, Case{12, {true}}}) {
        QmlHarness h;
        QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskSwitch {
    property var reported: []
    changeHandler: v => reported = reported.concat([v])
}
)", {}, {51, 31});
        ASSERT_TRUE(root);
        if (c.dragBy == 0) {
            QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
        } else {
            QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 15));
            // Past the drag threshold first, then back to the wanted distance.
            QTest::mouseMove(h.window(), QPoint(10 + c.dragBy + 20, 15));
            QTest::mouseMove(h.window(), QPoint(10 + c.dragBy, 15));
            QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(10 + c.dragBy, 15));
        }
        EXPECT_EQ(root->property("reported").toList(), c.expected) << c.dragBy;
        EXPECT_FALSE(root->property("value").toBool());
        EXPECT_FALSE(root->property("dragPosition").isValid() && !root->property("dragPosition").isNull());
    }
}

// Stands for whatever takes the pointer over in the middle of a drag (a window-level grab, a
// gesture of a parent): once armed, it grabs the mouse at the next move it sees.
class PointerThief : public QQuickItem {
public:
    explicit PointerThief(QQuickItem *parent = nullptr) : QQuickItem(parent) { setFiltersChildMouseEvents(true); }
    bool armed = false;

protected:
    bool childMouseEventFilter(QQuickItem *, QEvent *event) override {
        if (armed && event->type() == QEvent::MouseMove) {
            armed = false;
            grabMouse();
            return true;
        }
        return false;
    }
};

// A cancelled drag reports nothing and leaves the thumb at the value it was given.
TEST(VaskSegmentedAndSwitch, ACancelledDragCommitsNothing) {
    qmlRegisterType<PointerThief>("Tovrin.Test", 1, 0, "PointerThief");
    struct Case {
        const char *control;
        QPoint press;
        QPoint sideways;
    };
    const Case cases[] = {
        {"VaskSegmented { objectName: 'control'; width: 306; height: 40; labels: ['Day', 'Week', 'Month']; "
         "selectedIndex: 1; changeHandler: i => thief.reported = thief.reported.concat([i]) }",
         {150, 20}, {260, 20}},
        {"VaskSwitch { objectName: 'control'; width: 51; height: 31; "
         "changeHandler: v => thief.reported = thief.reported.concat([v]) }",
         {10, 15}, {45, 15}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        QmlHarness h;
        QObject *root = h.loadInline(QByteArray(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Test
PointerThief {
    id: thief
    property var reported: []
    )") + c.control + "\n}\n", {}, {320, 60});
        ASSERT_TRUE(root);
        auto *thief = static_cast<PointerThief *>(qobject_cast<QQuickItem *>(root));
        QQuickItem *control = h.find(QStringLiteral("control"));
        ASSERT_TRUE(control);
        QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, c.press);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(h.window(), c.press + (c.sideways - c.press) * step / 4);
        ASSERT_FALSE(control->property("dragPosition").isNull());
        thief->armed = true;
        QTest::mouseMove(h.window(), c.sideways + QPoint(2, 0));
        QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, c.sideways + QPoint(2, 0));
        EXPECT_FALSE(thief->armed);
        EXPECT_EQ(root->property("reported").toList(), QVariantList());
        EXPECT_TRUE(control->property("dragPosition").isNull());
    }
}

TEST(VaskChipAndEmptyState, ShowOnlyWhatTheyAreGiven) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    property var chipReports: []
    VaskChip { objectName: "plain"; label: "All"; selected: true; selectionHandler: v => chipReports = chipReports.concat([v]) }
    EmptyState { objectName: "no-handler"; width: 300; title: "Empty"; actionLabel: "Add" }
}
)");
    ASSERT_TRUE(root);
    QQuickItem *chip = h.find("plain");
    QQuickItem *dot = nullptr;
    for (auto *child : chip->findChildren<QQuickItem *>())
        if (child->objectName() == "vask-chip-color-indicator")
            dot = child;
    ASSERT_TRUE(dot);
    EXPECT_FALSE(dot->isVisible());
    h.click(chip);
    EXPECT_EQ(root->property("chipReports").toList(), QVariantList{false});
    EXPECT_FALSE(h.find("empty-state-action")->isVisible());
}

TEST(VaskTextField, ObscureShowsOneLineAndTheFormValidates) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
VaskForm {
    width: 300
    VaskTextField { objectName: "password"; obscure: true; maxLines: 4 }
    VaskTextField { objectName: "name"; validator: t => t.length === 0 ? "Enter a name" : null }
}
)");
    ASSERT_TRUE(root);
    EXPECT_EQ(h.find("password")->property("lines").toInt(), 1);
    QVariant valid;
    QMetaObject::invokeMethod(root, "validate", Q_RETURN_ARG(QVariant, valid));
    EXPECT_FALSE(valid.toBool());
    EXPECT_EQ(h.find("name")->property("errorText").toString(), "Enter a name");
}

// The limit counts characters: text typed or pasted past it is cut after the last whole character,
// so an emoji counts once and is never split into half a surrogate pair, in every form of the field.
TEST(VaskTextField, TheLimitCountsCharactersAndNeverCutsOneInHalf) {
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Column {
    width: 300
    VaskTextField { objectName: "line"; maximumLength: 3 }
    VaskTextField { objectName: "secret"; maximumLength: 3; obscure: true }
    VaskTextField { objectName: "area"; maximumLength: 3; maxLines: 3 }
}
)");
    ASSERT_TRUE(root);
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString pasted;
        QString kept;
        QString counter;
    };
    const Case cases[] = {
        {smile + smile + smile, smile + smile + smile, "3/3"},
        {"a" + smile + "b" + smile, "a" + smile + "b", "3/3"},
        {"ab" + smile, "ab" + smile, "3/3"},
        {"abc" + smile, "abc", "3/3"},
        {smile, smile, "1/3"},
    };
    for (const char *name : {"line", "secret", "area"}) {
        QQuickItem *field = h.find(name);
        QObject *input = h.find(QString::fromLatin1(name) + "-input");
        ASSERT_TRUE(field && input) << name;
        for (const Case &c : cases) {
            QMetaObject::invokeMethod(input, "clear");
            QMetaObject::invokeMethod(input, "insert", Q_ARG(int, 0), Q_ARG(QString, c.pasted));
            EXPECT_EQ(field->property("text").toString(), c.kept) << name << " " << c.pasted.toStdString();
            QObject *counter = nullptr;
            for (QObject *child : field->findChildren<QObject *>(QStringLiteral("vask-text-field-counter")))
                counter = child;
            ASSERT_TRUE(counter);
            EXPECT_EQ(counter->property("text").toString(), c.counter) << name;
        }
    }
}

// A list makes and recycles its rows' icon buttons without making their tooltips (nothing warns
// that a popup "cannot find any window"); the first hover in the window makes and shows one.
TEST(VaskIconButton, MakesItsTooltipOnTheFirstHoverOnly) {
    tovrin::test::QtMessageTap warnings;
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
ListView {
    width: 300
    height: 400
    reuseItems: true
    model: 400
    delegate: VaskIconButton {
        required property int index
        objectName: "row-button-" + index
        icon: "add"
        tooltip: "Add " + index
        pressHandler: () => {}
    }
}
)", {}, {300, 400});
    ASSERT_TRUE(root);
    const auto tipOf = [&](const QString &name) -> QObject * {
        QQuickItem *button = h.find(name);
        return button ? button->findChild<QObject *>(QStringLiteral("vask-icon-button-tooltip")) : nullptr;
    };
    // The tooltips made so far, over every row the list holds.
    const auto tipCount = [&] {
        int n = 0;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith(QStringLiteral("row-button-")))
                n += int(item->findChildren<QObject *>(QStringLiteral("vask-icon-button-tooltip")).size());
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(h.window()->contentItem());
        return n;
    };
    // The pointer rests beside the buttons while rows are made and recycled.
    QTest::mouseMove(h.window(), QPoint(250, 390));
    h.settle(30);
    const int before = tipCount();
    for (const qreal y : {2000.0, 9000.0, 0.0}) {
        root->setProperty("contentY", y);
        h.settle(30);
    }
    EXPECT_EQ(tipCount(), before) << "rows made and recycled make no tooltip";
    QQuickItem *third = h.find("row-button-3");
    ASSERT_NE(third, nullptr);
    QTest::mouseMove(h.window(), third->mapToScene(QPointF(third->width() / 2, third->height() / 2)).toPoint());
    ASSERT_TRUE(h.waitFor([&] {
        QObject *tip = tipOf("row-button-3");
        return tip && tip->property("visible").toBool() && tip->property("text").toString() == "Add 3";
    }));
    EXPECT_EQ(tipCount(), before + 1) << "one, for the hovered button";
    EXPECT_EQ(warnings.lines().filter(QStringLiteral("cannot find any window")), QStringList());
}

// A page switched away while the tooltip of one of its buttons waits to show: the page is out of
// the window, and its bindings no longer run, until it is deleted later. The tooltip never tries
// to open there ("cannot find any window"); the next one hovered shows as ever.
TEST(VaskIconButton, ATooltipWaitingWhenItsPageIsSwitchedAwayNeverOpens) {
    tovrin::test::QtMessageTap warnings;
    QmlHarness h;
    QObject *root = h.loadInline(R"(
import QtQuick
import Tovrin.Core
Item {
    id: window
    property bool first: true
    VaskIconButton { objectName: "stays"; x: 200; y: 10; icon: "add"; tooltip: "Stays"; pressHandler: () => {} }
    Loader {
        width: 150
        height: 400
        sourceComponent: window.first ? page : other
        Component {
            id: page
            Item { VaskIconButton { objectName: "leaves"; x: 10; y: 10; icon: "add"; tooltip: "Leaves"; pressHandler: () => {} } }
        }
        Component { id: other; Item {} }
    }
}
)", {}, {300, 400});
    ASSERT_TRUE(root);
    const auto hover = [&](const char *name) {
        QQuickItem *button = h.find(QString::fromLatin1(name));
        QTest::mouseMove(h.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        return button;
    };
    QPointer<QQuickItem> leaving = hover("leaves");
    ASSERT_TRUE(h.waitFor([&] { return leaving->findChild<QObject *>(QStringLiteral("vask-icon-button-tooltip")) != nullptr; }));
    root->setProperty("first", false);
    QObject *staying = hover("stays");
    // The event loop alone, as when the program is busy: the page switched away is deleted only
    // later, so the first tooltip's wait, begun before the second's, runs out while it is there.
    const auto shown = [&] {
        QObject *tip = staying->findChild<QObject *>(QStringLiteral("vask-icon-button-tooltip"));
        return tip && tip->property("opened").toBool();
    };
    QDeadlineTimer deadline(tovrin::test::kHangLimitMs);
    while (!shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(shown());
    EXPECT_TRUE(leaving) << "still there, to be deleted later";
    EXPECT_EQ(warnings.lines().filter(QStringLiteral("cannot find any window")), QStringList());
}

} // namespace
