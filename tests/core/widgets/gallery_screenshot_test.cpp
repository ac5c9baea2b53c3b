/*
 * Loads the widget gallery and a small screen with a sheet and a confirmation, to check what
 * assistive technologies are told and to save pictures of the widgets. The first test walks the
 * accessibility tree from the window down and gathers roles and names. The other two go through
 * window sizes in light and dark, with a new harness for each picture, and set the theme through
 * the root's dark property before the final settling. They check only that the image file exists,
 * so judging the look is left to a person.
 */
#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QFileInfo>

using tovrin::test::QmlHarness;

namespace {

// The gallery is read from the source tree. TOVRIN_SOURCE_DIR must be defined as a quoted string,
// because it is joined to the path as adjacent literals at compile time.
QUrl galleryUrl() {
    return QUrl::fromLocalFile(QStringLiteral(TOVRIN_SOURCE_DIR "/tests/core/widgets/KitGallery.qml"));
}

// Every control a user can operate reaches assistive technologies with a role and a name:
// buttons by their label (icon-only ones by their tooltip), chips and the switch with their state,
// segments as radio buttons, fields by their label.
TEST(KitGallery, EveryInteractiveControlHasARoleAndAName) {
    QmlHarness h;
    auto *root = qobject_cast<QQuickItem *>(h.load(galleryUrl(), {}, {1400, 2400}));
    ASSERT_TRUE(root);
    h.settle(100);
    QMap<QAccessible::Role, int> counts;
    QStringList names;
    // A std::function, because the lambda has to call itself by name. The depth limit ends the
    // descent even if the tree were to lead back into itself.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || depth > 80)
            return;
        const QAccessible::Role role = iface->role();
        const QString name = iface->text(QAccessible::Name);
        // Items with other roles are not counted, but their children are still visited, since
        // controls sit inside containers.
        if (role == QAccessible::Button || role == QAccessible::CheckBox || role == QAccessible::RadioButton ||
            role == QAccessible::EditableText) {
            ++counts[role];
            names << name;
            // An expectation and not an assertion, so the walk goes on and one run reports each
            // unnamed control it meets, with its class.
            EXPECT_FALSE(name.isEmpty()) << "unnamed control of role " << int(role) << " in "
                                         << iface->object()->metaObject()->className();
        }
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(h.window()), 0);
    // Lower bounds let the gallery gain controls without touching the test. The radio buttons are
    // counted exactly, so adding a segment means changing that number.
    EXPECT_GE(counts[QAccessible::Button], 10);
    EXPECT_GE(counts[QAccessible::CheckBox], 6);  // four chips, three switches
    EXPECT_EQ(counts[QAccessible::RadioButton], 3);
    EXPECT_GE(counts[QAccessible::EditableText], 2);
    for (const char *expected : {"Refresh", "Edit", "More", "Delete", "Save changes", "Project name", "Board", "Reminders"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(expected))) << expected;
}

// Renders the whole gallery at each width class, light and dark, and saves the images for a look.
TEST(KitGallery, ScreenshotsAtEachWidthInLightAndDark) {
    struct Width {
        const char *name;
        int width;
    };
    for (const Width w : {Width{"compact", 420}, Width{"medium", 900}, Width{"expanded", 1400}}) {
        for (bool dark : {false, true}) {
            QmlHarness h;
            auto *root = qobject_cast<QQuickItem *>(h.load(galleryUrl(), {}, {w.width, 2400}));
            ASSERT_TRUE(root);
            root->setProperty("dark", dark);
            h.settle(400);
            // The height depends on the width, because texts wrap. The gallery is therefore laid
            // out in a 2400 high window first, then window and root take its implicit height so
            // that the picture holds all of it, and the second settling lets the new size take
            // effect.
            const int height = int(root->implicitHeight());
            ASSERT_GT(height, 400);
            h.window()->resize(w.width, height);
            root->setHeight(height);
            h.settle(400);
            // Width and theme are both part of the name, as in kit-gallery-compact-dark, so none
            // of the six pictures overwrites another.
            const QString name = QStringLiteral("kit-gallery-%1-%2").arg(QLatin1String(w.name), dark ? "dark" : "light");
            const QString path = h.saveScreenshot(name);
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
}

} // namespace

namespace {

// The Binding passes the screen's dark property on to the shared Theme, which lets C++ switch the
// theme through the root alone.
const QByteArray kSheetScreen = R"(
import QtQuick
import Tovrin.Core
Rectangle {
    id: screen
    property bool dark: false
    color: Theme.canvas
    Binding { target: Theme; property: "dark"; value: screen.dark }
    function openSheet() {
        VaskSheet.show(screen, sheet, {}, () => {})
    }
    function openConfirm() {
        VaskDialogs.showVaskConfirm(screen, "Delete project?", "Tovrin and its 42 tasks are removed from this device.",
                                    "Delete", true, () => {})
    }
    Component {
        id: sheet
        VaskSheetLayout {
            title: "Edit project"
            subtitle: "TOV · Tovrin"
            VaskTextField { label: "Name"; text: "Tovrin" }
            VaskListTile { title: "Status"; subtitle: "Active"; tapHandler: () => {} }
            footer: VaskButton { label: "Save"; pressHandler: () => {} }
        }
    }
}
)";

// The sheet in both forms and the confirmation, light and dark, saved for a look.
TEST(KitGallery, SheetAndConfirmationScreenshots) {
    struct Shot {
        const char *name;
        QSize window;
        // Name of the QML function to invoke on the root; it must match a function in
        // kSheetScreen.
        const char *open;
    };
    // openSheet appears twice because the window width decides which form the sheet takes: a
    // dialog at 900, a bottom sheet at 420.
    const Shot shots[] = {
        {"sheet-dialog-medium", {900, 700}, "openSheet"},
        {"sheet-bottom-compact", {420, 800}, "openSheet"},
        {"confirm-medium", {900, 700}, "openConfirm"},
    };
    for (const Shot &s : shots) {
        for (bool dark : {false, true}) {
            QmlHarness h;
            QObject *root = h.loadInline(kSheetScreen, {}, s.window);
            ASSERT_TRUE(root);
            root->setProperty("dark", dark);
            QMetaObject::invokeMethod(root, s.open);
            // Leaves time for the layer to finish opening, so that the picture does not catch it
            // halfway.
            h.settle(600);
            const QString path = h.saveScreenshot(QStringLiteral("kit-%1-%2").arg(QLatin1String(s.name), dark ? "dark" : "light"));
            EXPECT_TRUE(QFileInfo::exists(path));
        }
    }
}

} // namespace
