/*
 * Drives the toast host in QML windows and checks what the user sees and can click. A test
 * installs a fake system theme and a Toasts object in the harness's engine, loads a view that
 * holds a ToastHost, raises a toast from C++ and waits for the item named toast before it looks at
 * colours, text or positions. Closing goes the other way: a click on toast-close makes the Toasts
 * object report that nothing is shown. Tests that go through several themes or window sizes build
 * a new harness for each round.
 */
#include "core/platform/fake_system_theme.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QJSValue>
#include <QQmlProperty>
#include <QTest>

using namespace tovrin;
using tovrin::test::FakeSystemTheme;
using tovrin::test::QmlHarness;

namespace {

// A root view as the application has it: a page under the toast host, the theme set by option.
const QByteArray kRootView = R"(
import QtQuick
import Tovrin.Core

Item {
    property bool themeDark: false
    Component.onCompleted: Theme.dark = themeDark
    Rectangle {
        anchors.fill: parent
        color: Theme.canvas
        Text {
            anchors.centerIn: parent
            text: "Page"
            font: Theme.type.headlineSmall
            color: Theme.onSurface
        }
    }
    ToastHost {}
}
)";

// The modal layers open now (a sheet that begins to close leaves the count at once).
int openModals(QmlHarness &ui) {
    // modals is a JavaScript array, which reaches C++ as a QJSValue, so its length is read as a
    // script property.
    return ui.singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("VaskSheet"))
        ->property("modals")
        .value<QJSValue>()
        .property(QStringLiteral("length"))
        .toInt();
}

// Holds one harness with its theme and toasts for the tests that need a single window; the others
// build their own set of the three for each round.
class ToastHostTest : public ::testing::Test {
protected:
    void SetUp() override { registerAppFonts(); }

    // Both objects are installed before the view is loaded, so its bindings can find them from the
    // first evaluation. The system setting and the theme option are separate arguments because the
    // toast follows the first and the page the second.
    QObject *load(bool osDark, bool themeDark) {
        systemTheme.setDark(osDark);
        SystemTheme::installFor(harness.engine(), &systemTheme);
        Toasts::installFor(harness.engine(), &toasts);
        return harness.loadInline(kRootView, {{QStringLiteral("themeDark"), themeDark}}, QSize(720, 480));
    }

    // The opacity is compared as well as the visibility, because a toast can be visible before it
    // has reached full opacity. A toast item that does not exist yet counts as not settled.
    bool toastSettled() {
        QQuickItem *toast = harness.find(QStringLiteral("toast"));
        return toast && toast->isVisible() && qFuzzyCompare(toast->opacity(), 1.0);
    }

    QString shownMessage() {
        QQuickItem *message = harness.find(QStringLiteral("toast-message"));
        return message ? message->property("text").toString() : QString();
    }

    // Walks the whole item tree, since finding by name gives one item and could not show that a
    // second toast exists.
    int visibleToasts() {
        int count = 0;
        // A std::function, because the lambda has to call itself by name for the children.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String("toast") && item->isVisible())
                ++count;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(harness.window()->contentItem());
        return count;
    }

    // Members are destroyed in reverse order, so the harness and its engine go before the toasts
    // and the theme installed in that engine.
    FakeSystemTheme systemTheme;
    Toasts toasts{nullptr};
    QmlHarness harness;
};

TEST_F(ToastHostTest, ASecondToastReplacesTheFirst) {
    ASSERT_TRUE(load(false, false));
    toasts.showErrorToast(QStringLiteral("Could not save the task"));
    // Raised with no wait in between, so the second toast arrives before the first has settled.
    toasts.showErrorToast(QStringLiteral("Could not open mailto"));
    ASSERT_TRUE(harness.waitFor([&] { return toastSettled(); }));

    EXPECT_EQ(visibleToasts(), 1);
    EXPECT_EQ(shownMessage(), QStringLiteral("Could not open mailto"));
    EXPECT_TRUE(toasts.shown());
    EXPECT_EQ(toasts.seconds(), 3);
}

TEST_F(ToastHostTest, ColoursFollowTheSystemSettingNotTheThemeOption) {
    struct Case {
        bool osDark;
        bool themeDark;
        QRgb message;
        QRgb background; // without alpha
        qreal backgroundOpacity;
    };
    // The system and the theme are set against each other in each case, so the colours tell which
    // of them the toast follows. With the system dark and the theme light, the dark values are
    // expected: light text on 0xFF121216 at 0.92.
    const Case cases[] = {
        {true, false, 0xFFECECEF, 0xFF121216, 0.92},
        {false, true, 0xFF15161C, 0xFFFFFFFF, 0.96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.osDark ? "system dark, theme light" : "system light, theme dark");
        // The harness is new in each round, so neither theme nor toast state carries over from the
        // case before.
        QmlHarness local;
        FakeSystemTheme os(c.osDark);
        Toasts localToasts{nullptr};
        SystemTheme::installFor(local.engine(), &os);
        Toasts::installFor(local.engine(), &localToasts);
        ASSERT_TRUE(local.loadInline(kRootView, {{QStringLiteral("themeDark"), c.themeDark}}, QSize(720, 480)));
        localToasts.showInfoToast(QStringLiteral("Copied"));
        // Visible is enough here: the colours are properties of their own and do not include the
        // item's opacity.
        ASSERT_TRUE(local.waitFor([&] { return local.find(QStringLiteral("toast"))->isVisible(); }));

        const QColor message = local.find(QStringLiteral("toast-message"))->property("color").value<QColor>();
        const QColor background = local.find(QStringLiteral("toast"))->property("color").value<QColor>();
        EXPECT_EQ(message.rgba(), c.message);
        EXPECT_EQ(QColor(background.red(), background.green(), background.blue()).rgba(), c.background);
        EXPECT_NEAR(background.alphaF(), c.backgroundOpacity, 0.005);
    }
}

TEST_F(ToastHostTest, CloseButtonDismissesAndMessageIsPlainText) {
    ASSERT_TRUE(load(false, false));
    toasts.showInfoToast(QStringLiteral("<b>Bold</b> & more"));
    ASSERT_TRUE(harness.waitFor([&] { return toastSettled(); }));
    QQuickItem *message = harness.find(QStringLiteral("toast-message"));
    // As plain text the tags are shown as typed, so a message cannot bring in markup.
    EXPECT_EQ(message->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(message->property("maximumLineCount").toInt(), 3);

    ASSERT_TRUE(harness.click(QStringLiteral("toast-close")));
    // The state changes at once, while the item may take time to disappear and is waited for.
    EXPECT_FALSE(toasts.shown());
    EXPECT_TRUE(harness.waitFor([&] { return !harness.find(QStringLiteral("toast"))->isVisible(); }));
}

// A toast raised while a sheet is open stands above the sheet and its dimming: it is drawn
// undimmed and its close button takes the click, and the sheet stays open under it.
TEST_F(ToastHostTest, ToastFromAnOpenSheetIsOnTopAndItsCloseButtonWorks) {
    for (const QSize window : {QSize(900, 600), QSize(420, 700)}) {
        SCOPED_TRACE(window.width());
        QmlHarness local;
        FakeSystemTheme os(false);
        Toasts localToasts{nullptr};
        SystemTheme::installFor(local.engine(), &os);
        Toasts::installFor(local.engine(), &localToasts);
        // The sheet's callback counts outcomes, so a count of zero at the end means that the sheet
        // has not reported a result.
        QObject *root = local.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    id: screen
    property int outcomes: 0
    color: Theme.canvas
    function openSheet() { VaskSheet.show(screen, sheet, {}, () => outcomes++) }
    Component {
        id: sheet
        VaskSheetLayout {
            title: "Edit project"
            Rectangle { width: 200; height: 400; color: Theme.surface }
        }
    }
    ToastHost {}
}
)", {}, window);
        ASSERT_TRUE(root);
        QMetaObject::invokeMethod(root, "openSheet");
        ASSERT_TRUE(local.waitForItem(QStringLiteral("sheet-close")));
        // Gives the sheet time to finish opening before the toast is raised over it.
        local.settle(400);
        localToasts.showErrorToast(QStringLiteral("Could not save the project"));
        ASSERT_TRUE(local.waitFor([&] {
            QQuickItem *toast = local.find(QStringLiteral("toast"));
            return toast && toast->isVisible() && qFuzzyCompare(toast->opacity(), 1.0);
        }));
        local.settle(100);

        // Undimmed: a pixel inside the toast has the toast's own colour (nearly white in light).
        QQuickItem *toast = local.find(QStringLiteral("toast"));
        const QPointF inside = toast->mapToScene(QPointF(6, toast->height() / 2));
        const QImage shot = local.grab();
        // The picture can be larger than the window on a scaled display, so the point is scaled by
        // their ratio: at a factor of 2 in the 900 wide window, x = 30 is read at 30 * 1800 / 900
        // = 60.
        const QColor pixel = shot.pixelColor(int(inside.x() * shot.width() / window.width()),
                                             int(inside.y() * shot.height() / window.height()));
        // The light toast is white at 0.96, so even over black it would come to about 245; a
        // dimming layer drawn above it would pull the pixel down.
        EXPECT_GT(pixel.lightness(), 235) << pixel.name().toStdString();
        local.saveScreenshot(QStringLiteral("toast-over-sheet-%1").arg(window.width()));

        ASSERT_TRUE(local.click(QStringLiteral("toast-close")));
        EXPECT_FALSE(localToasts.shown());
        EXPECT_EQ(root->property("outcomes").toInt(), 0);
        EXPECT_TRUE(local.find(QStringLiteral("sheet-close")) != nullptr);
    }
}

// A notice shown while a sheet is open never stands over the sheet's buttons: the sheet keeps its
// footer out of the notice's band, so a click on any point of "Create" (its centre, its right end
// where the notice's close button stood) creates, in a compact sheet and a desktop dialog, light
// and dark. A click on the notice itself neither creates nor closes the sheet, and its close
// button still closes it.
TEST_F(ToastHostTest, ANoticeOverAnOpenSheetTakesNoClickMeantForItsButtons) {
    constexpr int kHeldOpenSeconds = 3600;
    struct Case {
        QSize window;
        bool dark;
    };
    const Case cases[] = {{QSize(420, 700), false}, {QSize(420, 700), true}, {QSize(900, 560), false},
                          {QSize(1280, 800), false}, {QSize(1280, 800), true}};
    for (const Case &c : cases) {
        const QString name = QStringLiteral("%1-%2").arg(c.window.width()).arg(c.dark ? "dark" : "light");
        SCOPED_TRACE(name.toStdString());
        QmlHarness local;
        FakeSystemTheme os(c.dark);
        Toasts localToasts{nullptr};
        SystemTheme::installFor(local.engine(), &os);
        Toasts::installFor(local.engine(), &localToasts);
        // The content is 1200 high, taller than each of the windows, so the sheet cannot simply
        // grow and the footer has to share the window with the notice. created counts presses of
        // Create, outcomes the calls of the sheet's callback.
        QObject *root = local.loadInline(R"(
import QtQuick
import Tovrin.Core
Rectangle {
    id: screen
    property bool themeDark: false
    property int created: 0
    property int outcomes: 0
    Component.onCompleted: Theme.dark = themeDark
    color: Theme.canvas
    function openSheet() { VaskSheet.show(screen, sheet, {}, () => outcomes++) }
    Component {
        id: sheet
        VaskSheetLayout {
            title: "New project"
            Rectangle { width: 200; height: 1200; color: Theme.surfaceContainer }
            footer: VaskButton { objectName: "create"; label: "Create"; pressHandler: () => screen.created++ }
        }
    }
    ToastHost {}
}
)", {{QStringLiteral("themeDark"), c.dark}}, c.window);
        ASSERT_TRUE(root);
        QMetaObject::invokeMethod(root, "openSheet");
        ASSERT_TRUE(local.waitForOpenSheet(QStringLiteral("create")));
        // An info notice as the program shows it, held open until its close button: its own two
        // seconds may run out while the clicks below are made on a busy machine.
        localToasts.showToast(Toasts::kInfoIcon, QStringLiteral("Signed in for this session only"),
                              QColor::fromRgba(Toasts::kDefaultAccent), kHeldOpenSeconds);
        QQuickItem *create = local.find(QStringLiteral("create"));
        QQuickItem *toast = nullptr;
        QQuickItem *close = nullptr;
        // Scene coordinates put items with different parents on one scale, so their rectangles can
        // be compared and used as click positions.
        const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        ASSERT_TRUE(local.waitFor([&] {
            toast = local.find(QStringLiteral("toast"));
            close = local.find(QStringLiteral("toast-close"));
            return toast && close && toast->isVisible() && qFuzzyCompare(toast->opacity(), 1.0);
        }));
        // The sheet's footer moves clear of it.
        EXPECT_TRUE(local.waitFor([&] { return !sceneRect(create).intersects(sceneRect(toast)); })) << "the toast stands over Create";
        ASSERT_TRUE(local.waitForScreen());
        local.saveScreenshot(QStringLiteral("toast-over-new-project-%1").arg(name));
        // Taken after the footer has moved, or the clicks would aim at its old place.
        const QRectF onCreate = sceneRect(create);
        // Being clear of the toast is not enough: the button could have been pushed out of the
        // window.
        EXPECT_TRUE(QRectF(QPointF(0, 0), QSizeF(c.window)).contains(onCreate)) << "Create is on screen";

        // Create's centre, and its point level with the close button.
        const QPointF points[] = {onCreate.center(), QPointF(sceneRect(close).center().x(), onCreate.center().y())};
        int created = 0;
        for (const QPointF &point : points) {
            QTest::mouseClick(local.window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
            ++created;
            EXPECT_TRUE(local.waitFor([&] { return root->property("created").toInt() == created; }))
                << "the click on Create at " << point.x() << "," << point.y() << " created nothing";
            // Takes over the real count, so a click that did nothing fails once and does not spoil
            // the check of the next one.
            created = root->property("created").toInt();
        }
        // The notice has to outlast the clicks on Create; if it had closed, the checks below would
        // say nothing about it.
        EXPECT_TRUE(localToasts.shown());

        // On the notice itself: nothing happens under it.
        QQuickItem *message = local.find(QStringLiteral("toast-message"));
        QTest::mouseClick(local.window(), Qt::LeftButton, Qt::NoModifier, sceneRect(message).center().toPoint());
        // Checked without waiting, as the count drops as soon as a sheet begins to close.
        EXPECT_EQ(openModals(local), 1) << "a click on the notice closed the sheet";
        EXPECT_EQ(root->property("created").toInt(), created);

        ASSERT_TRUE(local.click(QStringLiteral("toast-close")));
        EXPECT_FALSE(localToasts.shown());
        EXPECT_EQ(openModals(local), 1);
        EXPECT_EQ(root->property("outcomes").toInt(), 0);
        EXPECT_EQ(root->property("created").toInt(), created);
    }
}

// A message that names where something was put is read to its end: no line limit, in a narrow
// window and a wide one, light and dark; an ordinary toast still stops after three lines.
TEST_F(ToastHostTest, AWholeMessageIsNeverCut) {
    const QString sentence = QStringLiteral(
        "\u201CWebsite\u201D left this device because your access to it ended; its unsynced changes and its files are "
        "kept in /home/max-mustermann/Documents/Tovrin/website-left-2026-12-16-093512.zip.");
    for (const bool dark : {false, true}) {
        for (const int width : {360, 1200}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(dark ? "dark" : "light").arg(width).toStdString());
            QmlHarness local;
            FakeSystemTheme os(dark);
            Toasts localToasts{nullptr};
            SystemTheme::installFor(local.engine(), &os);
            Toasts::installFor(local.engine(), &localToasts);
            ASSERT_TRUE(local.loadInline(kRootView, {{QStringLiteral("themeDark"), dark}}, QSize(width, 480)));
            // Compares the text as well, because the second toast here replaces one that is
            // already at full opacity and would pass the wait at once.
            const auto settledWith = [&](const QString &text) {
                QQuickItem *toast = local.find(QStringLiteral("toast"));
                QQuickItem *message = local.find(QStringLiteral("toast-message"));
                return toast && message && qFuzzyCompare(toast->opacity(), 1.0) &&
                       message->property("text").toString() == text;
            };

            localToasts.showWholeInfoToast(sentence);
            ASSERT_TRUE(local.waitFor([&] { return settledWith(sentence); }));
            local.settle();
            QQuickItem *message = local.find(QStringLiteral("toast-message"));
            EXPECT_FALSE(message->property("truncated").toBool());
            EXPECT_GT(message->property("lineCount").toInt(), 3) << "long enough to have been cut before";
            // With no line limit the message grows with its text, so its lower edge is checked
            // against the window, which is 480 high.
            EXPECT_LE(message->mapToScene(QPointF(0, message->height())).y(), local.window()->height());
            EXPECT_EQ(localToasts.seconds(), Toasts::kWholeSeconds);
            local.saveScreenshot(QStringLiteral("toast-whole-%1-%2").arg(dark ? "dark" : "light").arg(width));

            // Twice the sentence, which alone needs more than three lines at both widths, so the
            // ordinary toast has to cut it.
            const QString ordinary = sentence + QStringLiteral(" ") + sentence;
            localToasts.showInfoToast(ordinary);
            ASSERT_TRUE(local.waitFor([&] { return settledWith(ordinary); }));
            EXPECT_TRUE(message->property("truncated").toBool());
            EXPECT_EQ(message->property("lineCount").toInt(), 3);
        }
    }
}

// Takes pictures for people to look at; the checks are that a toast comes up and that the grabbed
// image is not null. No picture is compared with a stored one.
TEST_F(ToastHostTest, ScreenshotsOfTheThreeKindsInLightAndDark) {
    for (const bool dark : {false, true}) {
        QmlHarness local;
        FakeSystemTheme os(dark);
        Toasts localToasts{nullptr};
        SystemTheme::installFor(local.engine(), &os);
        Toasts::installFor(local.engine(), &localToasts);
        ASSERT_TRUE(local.loadInline(kRootView, {{QStringLiteral("themeDark"), dark}}, QSize(720, 300)));
        // The functions hold references to localToasts and are run in the loop below, each kind
        // replacing the one before in the same window.
        const struct {
            const char *name;
            std::function<void()> show;
        } kinds[] = {
            {"success", [&] { localToasts.showSuccessToast(QStringLiteral("Project saved")); }},
            {"info", [&] { localToasts.showInfoToast(QStringLiteral("Link copied to the clipboard")); }},
            {"error",
             [&] {
                 localToasts.showErrorToast(QStringLiteral(
                     "Could not open tovrin-docs://a-very-long-address/that/keeps/going/and/going/so/that/the/message/"
                     "needs/more/than/three/lines/of/text/to/fit/into/the/toast/which/it/may/not/have"));
             }},
        };
        for (const auto &kind : kinds) {
            kind.show();
            ASSERT_TRUE(local.waitFor([&] {
                QQuickItem *toast = local.find(QStringLiteral("toast"));
                return toast && qFuzzyCompare(toast->opacity(), 1.0);
            }));
            local.settle();
            // Gives names such as toast-error-dark, so the six pictures do not overwrite each
            // other.
            const QString name = QStringLiteral("toast-%1-%2").arg(QLatin1String(kind.name),
                                                                 dark ? QStringLiteral("dark") : QStringLiteral("light"));
            EXPECT_FALSE(local.grab().isNull());
            local.saveScreenshot(name);
        }
    }
}

} // namespace
