#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

using TagRowLongName = TaskSheetFixture;

} // namespace

// A tag name far longer than its row, as sync can bring one, reads from its start and ends in
// an ellipsis while nobody edits it, at every width in light and dark; editing shows the text
// itself, and Tab out of the field goes back to the start.
TEST_F(TagRowLongName, ReadsFromItsStartWithAnEllipsis) {
    QString name;
    for (int i = 0; name.size() < 200; ++i)
        name += QStringLiteral("Word%1 ").arg(i);
    name = QStringLiteral("Start ") + name.left(193) + u'z';
    ASSERT_EQ(name.size(), 200);
    for (const auto &[width, dark] : {std::pair{420, false}, {420, true}, {719, false}, {719, true}, {720, false},
                                      {720, true}, {1200, false}, {1200, true}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(dark ? "dark" : "light").toStdString());
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        ASSERT_TRUE(ui->load(QUrl("qrc:/Tovrin/Tasks/qml/ProjectSettingsScreen.qml"),
                             {{"projectId", "p1"}, {"router", QVariant::fromValue(router.get())}}, {width, 800}));
        ui->setDarkTheme(dark);
        pageTree = &container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
        ASSERT_TRUE(ui->waitFor([&] { return pageTree->loaded() && pageTree->state().tags.size() == 3; }));
        const QString tagId = pageTree->state().tags.first().id();
        exec(*db, QStringLiteral("UPDATE labels SET name = ? WHERE id = ?"), {name, tagId});
        QPointer<QQuickItem> field;
        ASSERT_TRUE(ui->waitFor([&] {
            field = item("tag-manager-name-" + tagId);
            return field && QQmlProperty::read(field, "text").toString() == name && field->isVisible();
        }));
        QQuickItem *shown = nullptr;
        for (QQuickItem *child : field->childItems())
            if (child->objectName() == QLatin1String("vask-inline-text"))
                shown = child;

        // The field's own text is not scrolled (its first character is not left of its start),
        // and what is drawn is cut at the end.
        const auto startsAtItsLeft = [&] {
            QRectF first;
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, first), Q_ARG(int, 0));
            return first.x() >= 0 && first.x() <= QQmlProperty::read(field, "leftPadding").toReal();
        };
        EXPECT_TRUE(startsAtItsLeft()) << "the field is scrolled to the name's end";
        ASSERT_TRUE(shown) << "nothing draws the name with an ellipsis";
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(QQmlProperty::read(shown, "text").toString(), name);
        EXPECT_TRUE(QQmlProperty::read(field, "elided").toBool());
        EXPECT_EQ(QQmlProperty::read(field, "color").value<QColor>().alpha(), 0) << "the field's own glyphs would show through";
        ui->settle(150);
        const QString shot = QStringLiteral("tag-row-long-name-%1-%2").arg(width).arg(dark ? "dark" : "light");
        ui->saveScreenshot(shot);

        // Editing shows the text itself; leaving the field goes back to its start.
        if (width == 420) {
            ui->click(field);
            ASSERT_TRUE(ui->waitFor([&] { return field->hasActiveFocus(); }));
            EXPECT_FALSE(shown->isVisible());
            EXPECT_EQ(QQmlProperty::read(field, "color").value<QColor>().alpha(), 255);
            ui->settle(150);
            ui->saveScreenshot(shot + QStringLiteral("-editing"));
            ui->pressKey(Qt::Key_Tab);
            ASSERT_TRUE(ui->waitFor([&] { return field && !field->hasActiveFocus() && shown->isVisible(); }));
            EXPECT_TRUE(startsAtItsLeft());
            EXPECT_EQ(std::get<QString>(scalar(*db, QStringLiteral("SELECT name FROM labels WHERE id = ?"), {tagId})), name)
                << "an untouched name is not written back";
            EXPECT_TRUE(toasts->errors.isEmpty());
        }
        exec(*db, QStringLiteral("UPDATE labels SET name = 'bug' WHERE id = ?"), {tagId});
    }
}
