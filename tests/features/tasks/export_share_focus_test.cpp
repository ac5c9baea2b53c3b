#include "core/platform/desktop_share_sheet.h"
#include "support/keyboard_walk.h"
#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The settings page of p1 under the program's own share pop-up, with the desktop share sheet
// the program uses on Linux (its opener and clipboard stubbed) behind the text export.
class ExportShareFocus : public TaskSheetFixture {
public:
    std::vector<ProviderOverride> extraOverrides() override {
        std::vector<ProviderOverride> extra;
        for (ProviderOverride &entry : TaskSheetFixture::extraOverrides()) {
            if (entry.provider != &shareSheetProvider)
                extra.push_back(std::move(entry));
        }
        extra.push_back(ProviderOverride::of<ShareSheet>(shareSheetProvider, desktop));
        extra.push_back(ProviderOverride::of(
            taskExportServiceProvider,
            std::make_shared<TaskExportService>(std::make_shared<TaskExportFileStore>(folders.exports), desktop)));
        return extra;
    }

    bool loadPage(QSize size) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        DesktopShareSheet::installFor(ui->engine(), desktop.get());
        if (!ui->loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Tasks
Rectangle {
    id: root
    property var router
    color: Theme.canvas
    ProjectSettingsScreen { anchors.fill: parent; projectId: "p1"; router: root.router }
    ShareSheetHost {}
}
)",
                            {{"router", QVariant::fromValue(router.get())}}, size))
            return false;
        pageTree = &container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
        return ui->waitFor([&] { return pageTree->loaded() && !pageTree->busy() && shown("project-settings-export"); });
    }

    // What Tab stops on inside the named item.
    QQuickItem *stopIn(const QString &name) const {
        QList<QQuickItem *> todo{item(name)};
        while (!todo.isEmpty()) {
            QQuickItem *at = todo.takeFirst();
            if (!at)
                continue;
            if (at->activeFocusOnTab())
                return at;
            todo.append(at->childItems());
        }
        return nullptr;
    }

    QQuickItem *focused() const { return ui->window()->activeFocusItem(); }

    std::shared_ptr<DesktopShareSheet> desktop = std::make_shared<DesktopShareSheet>(
        nullptr, [](const QUrl &) { return true; }, [](const QString &) {});
};

} // namespace

// A text export closes its sheet as the share pop-up opens over it; once Escape closes the
// pop-up the keyboard is back on "Export project", and Tab and Shift+Tab go on from there, in both forms of
// the sheet (a bottom sheet when narrow, a dialog when wide).
TEST_F(ExportShareFocus, EscapeFromATextExportsPopUpGivesTheKeyboardBackToExportProject) {
    for (const QSize size : {QSize(420, 900), QSize(1200, 900)}) {
        SCOPED_TRACE(size.width());
        ASSERT_TRUE(loadPage(size));
        if (pageTree->state().tasks.isEmpty())
            seedTask(QStringLiteral("Write the notes"));
        QPointer<QQuickItem> exportRow = stopIn(QStringLiteral("project-settings-export"));
        ASSERT_TRUE(exportRow);

        // Where Tab and Shift+Tab go from "Export project" on the page as it is.
        exportRow->forceActiveFocus(Qt::TabFocusReason);
        ui->pressKey(Qt::Key_Tab);
        const QPointer<QQuickItem> next = focused();
        ASSERT_TRUE(next && next != exportRow);
        ui->pressKey(Qt::Key_Backtab);
        ASSERT_EQ(focused(), exportRow);
        ui->pressKey(Qt::Key_Backtab);
        const QPointer<QQuickItem> previous = focused();
        ASSERT_TRUE(previous && previous != exportRow && previous != next);
        ui->pressKey(Qt::Key_Tab);
        ASSERT_EQ(focused(), exportRow);

        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitForOpenSheet(QStringLiteral("export-choice-all")));
        QQuickItem *allTasks = stopIn(QStringLiteral("export-choice-all"));
        ASSERT_TRUE(allTasks);
        allTasks->forceActiveFocus(Qt::TabFocusReason);
        ui->pressKey(Qt::Key_Return);

        QObject *popup = ui->findObject(QStringLiteral("share-sheet"));
        ASSERT_TRUE(popup);
        ASSERT_TRUE(ui->waitFor([&] {
            return popup->property("opened").toBool() && !ui->find(QStringLiteral("project-export-sheet"));
        })) << "the sheet closes and the pop-up stays";
        ASSERT_EQ(desktop->files().size(), 1);
        EXPECT_EQ(desktop->files().first().mimeType, QStringLiteral("text/plain"));

        ui->pressKey(Qt::Key_Escape);
        ASSERT_TRUE(ui->waitFor([&] { return !popup->property("visible").toBool() && !desktop->shown(); }));
        EXPECT_TRUE(ui->waitFor([&] { return focused() == exportRow; }))
            << "the keyboard is on " << (focused() ? whereIsItem(focused()).toStdString() : "nothing");
        const auto at = [&] { return focused() ? whereIsItem(focused()).toStdString() : std::string("nothing"); };
        ui->pressKey(Qt::Key_Backtab);
        EXPECT_EQ(focused(), previous.data()) << "Shift+Tab went to " << at();
        ui->pressKey(Qt::Key_Tab);
        EXPECT_EQ(focused(), exportRow.data()) << "Tab went to " << at();
        ui->pressKey(Qt::Key_Tab);
        EXPECT_EQ(focused(), next.data()) << "Tab went to " << at();
    }
}
