#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using tovrin::test::QmlHarness;

namespace {

// The page chain of the application root around a scrolling page, and a sheet with a field.
const QByteArray kPage = R"(
import QtQuick
import Tovrin.Core
import Tovrin.App
Rectangle {
    id: screen
    color: Theme.canvas
    function openSheet() { VaskSheet.show(screen, sheet, {}, () => {}) }
    AppTextEditingShortcuts {
        anchors.fill: parent
        AppInteractionBoundary {
            anchors.fill: parent
            Flickable {
                objectName: "page"
                anchors.fill: parent
                contentHeight: 2000
                Column {
                    width: parent.width
                    spacing: 20
                    VaskTextField { objectName: "name"; width: 300; text: "Tovrin" }
                    VaskButton { objectName: "save"; label: "Save"; fullWidth: false; pressHandler: () => {} }
                    Text { text: "Plain text on the page"; color: Theme.onSurface }
                }
            }
        }
    }
    Component {
        id: sheet
        VaskSheetLayout {
            title: "Edit project"
            VaskTextField { objectName: "sheet-field"; text: "Sheet text" }
        }
    }
}
)";

QQuickItem *input(QmlHarness &h, const char *name) { return h.find(QStringLiteral("%1-input").arg(QLatin1String(name))); }

// Opens the sheet and puts the keyboard focus into its field.
QQuickItem *focusSheetField(QmlHarness &h, QObject *root) {
    QMetaObject::invokeMethod(root, "openSheet");
    if (!h.waitForItem(QStringLiteral("sheet-field-input")))
        return nullptr;
    h.settle(400);
    QQuickItem *sheetField = input(h, "sheet-field");
    h.click(sheetField);
    return sheetField && sheetField->hasActiveFocus() ? sheetField : nullptr;
}

// A tap on empty space of a scrolling page, or inside a sheet, removes the keyboard focus from
// the field; a tap on a control or in the field itself does not.
TEST(AppInteractionBoundary, TapOnEmptySpaceClearsFocusAlsoOnScrollingPagesAndInSheets) {
    QmlHarness h;
    QObject *root = h.loadInline(kPage, {}, {800, 600});
    ASSERT_TRUE(root);
    QQuickItem *field = input(h, "name");
    ASSERT_TRUE(field);

    h.click(field);
    ASSERT_TRUE(field->hasActiveFocus());
    h.click(field);  // a tap in the field keeps it
    EXPECT_TRUE(field->hasActiveFocus());
    h.click(QStringLiteral("save"));  // a control claims its tap
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));  // the page's empty space
    EXPECT_FALSE(field->hasActiveFocus());

    // A drag that scrolls the page is no tap.
    h.click(field);
    QTest::mousePress(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    for (int step = 1; step <= 5; ++step)
        QTest::mouseMove(h.window(), QPoint(600, 400 - 20 * step));
    QTest::mouseRelease(h.window(), Qt::LeftButton, Qt::NoModifier, QPoint(600, 300));
    EXPECT_TRUE(field->hasActiveFocus());

    QQuickItem *sheetField = focusSheetField(h, root);
    ASSERT_TRUE(sheetField);
    // Empty space of the sheet's body, below the field.
    const QPointF below = sheetField->mapToScene(QPointF(sheetField->width() / 2, sheetField->height() + 30));
    QTest::mouseClick(h.window(), Qt::LeftButton, Qt::NoModifier, below.toPoint());
    EXPECT_FALSE(sheetField->hasActiveFocus());
    EXPECT_TRUE(h.find(QStringLiteral("sheet-close")) != nullptr);
}

// Meta+C and Meta+V copy and paste in the page and in a field of an open sheet.
TEST(AppTextEditingShortcuts, MetaCopyAndPasteWorkOnThePageAndInSheets) {
    QmlHarness h;
    QObject *root = h.loadInline(kPage, {}, {800, 600});
    ASSERT_TRUE(root);
    QClipboard *clipboard = QGuiApplication::clipboard();

    QQuickItem *field = input(h, "name");
    h.click(field);
    QMetaObject::invokeMethod(field, "selectAll");
    clipboard->clear();
    h.pressKey(Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Tovrin"));

    QQuickItem *sheetField = focusSheetField(h, root);
    ASSERT_TRUE(sheetField);
    QMetaObject::invokeMethod(sheetField, "selectAll");
    h.pressKey(Qt::Key_C, Qt::MetaModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("Sheet text"));

    clipboard->setText(QStringLiteral("Pasted"));
    QMetaObject::invokeMethod(sheetField, "selectAll");
    h.pressKey(Qt::Key_V, Qt::MetaModifier);
    EXPECT_EQ(sheetField->property("text").toString(), QStringLiteral("Pasted"));
}

} // namespace
