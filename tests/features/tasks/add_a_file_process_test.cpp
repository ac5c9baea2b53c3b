// "Add a file" on a task's detail sheet, each run in a process of its own: when opening the
// chooser ends the program, only that child dies and the test here says so.
#include "task_sheet_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QProcess>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

const QString kNoChooser = QStringLiteral("No file chooser can be opened on this device.");

// Qt's QML modules as this machine has them, less Qt.labs.folderlistmodel: a machine where
// that package is missing.
class ModulesWithoutFolderListModel {
public:
    ModulesWithoutFolderListModel() {
        const QString system = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
        mirror(system, m_dir.path(), QStringLiteral("Qt/labs/folderlistmodel"));
    }
    QString path() const { return m_dir.path(); }

private:
    // Links every entry of `from` into `to`, descending only into the folders on the way to `left`.
    static void mirror(const QString &from, const QString &to, const QString &left) {
        const QString head = left.section(u'/', 0, 0);
        const QString rest = left.section(u'/', 1);
        for (const QString &entry : QDir(from).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry != head) {
                QFile::link(from + u'/' + entry, to + u'/' + entry);
            } else if (!rest.isEmpty()) {
                QDir(to).mkdir(entry);
                mirror(from + u'/' + entry, to + u'/' + entry, rest);
            }
        }
    }
    QTemporaryDir m_dir;
};

class AddAFileChild : public TaskSheetFixture {
public:
    // The sheet of a new task, scrolled to "Add a file".
    void openTheSheet() {
        ASSERT_TRUE(load());
        taskId = seedTask(QStringLiteral("Needs a file"));
        ASSERT_TRUE(openSheet(taskId));
        ASSERT_TRUE(shown("task-files-add"));
    }
    QObject *picker() const { return ui->findObject(QStringLiteral("attachment-file-picker")); }
    // The built-in chooser's popup, once the dialog made it.
    QObject *builtInChooser() const {
        for (QObject *o : ui->window()->findChildren<QObject *>())
            for (const QMetaObject *m = o->metaObject(); m; m = m->superClass())
                if (qstrcmp(m->className(), "QQuickFileDialogImpl") == 0)
                    return o;
        return nullptr;
    }
    QString toast() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("message").toString(); }

    QString taskId;
};

// What a child reports on success; the parent looks for it so that a child that ran nothing fails.
constexpr char kPassed[] = "[  PASSED  ] 1 test.";

struct Child {
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QString output;
};

Child runChild(const QString &test) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No platform theme: no platform file chooser, so Qt's built-in one is what opens.
    env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QString());
    env.remove(QStringLiteral("QML_IMPORT_PATH"));
    env.remove(QStringLiteral("QML2_IMPORT_PATH"));
    env.insert(QStringLiteral("TOVRIN_TEST_ARTIFACTS"), testArtifactsDir());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=AddAFileChild.DISABLED_") + test});
    Child child;
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        child.output = QStringLiteral("(still running after 90 s)\n");
    }
    child.status = process.exitStatus();
    child.code = process.exitCode();
    child.output += QString::fromLocal8Bit(process.readAll());
    return child;
}

} // namespace

// Run only by AddAFile below, each in its own process.
TEST_F(AddAFileChild, DISABLED_BuiltInChooserOpensAndAttachesTheChosenFile) {
    openTheSheet();
    tap("task-files-add");
    ASSERT_TRUE(ui->waitFor([&] { return picker()->property("visible").toBool(); })) << "toast: " << toast().toStdString();
    QObject *chooser = builtInChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return chooser->property("opened").toBool(); }));
    ui->settle(200);
    ui->saveScreenshot(QStringLiteral("add-a-file-built-in-chooser"));

    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("Brief.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the brief");
    file.close();
    chooser->setProperty("selectedFile", QUrl::fromLocalFile(file.fileName()));
    QMetaObject::invokeMethod(chooser, "accept");
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-files-title", "title") == "Files (1)"; }))
        << "errors: " << toasts->errors.join(u'|').toStdString();
    EXPECT_FALSE(picker()->property("visible").toBool());
}

TEST_F(AddAFileChild, DISABLED_WithoutABuiltInChooserTheUserIsToldAndNothingEnds) {
    openTheSheet();
    ModulesWithoutFolderListModel modules;
    QStringList paths = ui->engine().importPathList();
    const QString system = QLibraryInfo::path(QLibraryInfo::QmlImportsPath);
    ASSERT_TRUE(paths.contains(system));
    paths.replaceInStrings(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(system) + QStringLiteral("$")),
                           modules.path());
    ui->engine().setImportPathList(paths);

    QObject *toasts = ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"));
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        // A dismissed toast keeps its text: each press is told by a toast of its own.
        const int serial = toasts->property("serial").toInt();
        tap("task-files-add");
        ASSERT_TRUE(ui->waitFor([&] { return toasts->property("serial").toInt() != serial && toast() == kNoChooser; }));
        EXPECT_FALSE(picker()->property("visible").toBool());
        EXPECT_TRUE(shown("task-detail-sheet"));
        EXPECT_TRUE(shown("task-files-add"));
        QMetaObject::invokeMethod(toasts, "dismiss");
        ASSERT_TRUE(ui->waitFor([&] { return !toasts->property("shown").toBool(); }));
    }
}

// The share of the area's pixels lighter than the middle grey.
double lightShare(const QImage &shot, const QRect &area) {
    int light = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            light += shot.pixelColor(x, y).lightness() > 128 ? 1 : 0;
            ++all;
        }
    }
    return all ? double(light) / all : 0;
}

// In the dark theme the built-in chooser is dark throughout, its path bar as much as its list:
// what the toolkit draws reads the window's palette, which follows the theme as the program's
// root has it.
TEST_F(AddAFileChild, DISABLED_BuiltInChooserFollowsTheDarkTheme) {
    ASSERT_TRUE(load({900, 760}, true));
    QQmlComponent follower(&ui->engine());
    follower.setData("import Tovrin.Core\nThemedWindowPalette {}", QUrl());
    std::unique_ptr<QObject> palette(follower.create());
    ASSERT_TRUE(palette) << follower.errorString().toStdString();
    palette->setProperty("window", QVariant::fromValue<QObject *>(ui->window()));
    taskId = seedTask(QStringLiteral("Needs a file"));
    ASSERT_TRUE(openSheet(taskId));
    ASSERT_TRUE(shown("task-files-add"));
    tap("task-files-add");
    ASSERT_TRUE(ui->waitFor([&] { return picker()->property("visible").toBool(); })) << "toast: " << toast().toStdString();
    QObject *chooser = builtInChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(ui->waitFor([&] { return chooser->property("opened").toBool(); }));
    ASSERT_TRUE(ui->waitForScreen());
    const QImage shot = ui->grab();
    ui->saveScreenshot(QStringLiteral("add-a-file-built-in-chooser-dark"));

    const qreal scale = shot.width() / qreal(ui->window()->width());
    const auto onShot = [&](QQuickItem *item) {
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(QPoint(int(r.left() * scale), int(r.top() * scale)), QPoint(int(r.right() * scale) - 1, int(r.bottom() * scale) - 1));
    };
    // The chooser as a whole, and the parts it is made of.
    QQuickItem *content = chooser->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(content && content->parentItem());
    QQuickItem *whole = content->parentItem();
    QList<std::pair<QString, QQuickItem *>> parts{{QStringLiteral("the chooser"), whole}};
    QList<QQuickItem *> items;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        items.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(whole);
    for (QQuickItem *item : items) {
        for (const char *kind : {"QQuickFolderBreadcrumbBar", "QQuickListView", "QQuickComboBox", "QQuickDialogButtonBox", "QQuickTextField"}) {
            if (item->isVisible() && item->width() > 0 && item->height() > 0 && item->inherits(kind))
                parts.append({QString::fromLatin1(kind), item});
        }
    }
    EXPECT_GE(parts.size(), 4) << "the path bar, the list, the filter and the buttons";
    for (const auto &[name, item] : parts)
        EXPECT_LT(lightShare(shot, onShot(item)), 0.25) << name.toStdString() << " is light in the dark theme";
}

TEST(AddAFile, OpensAChooserOrSaysWhyAndTheProgramLives) {
    for (const char *test : {"BuiltInChooserOpensAndAttachesTheChosenFile", "WithoutABuiltInChooserTheUserIsToldAndNothingEnds",
                             "BuiltInChooserFollowsTheDarkTheme"}) {
        SCOPED_TRACE(test);
        const Child child = runChild(QString::fromLatin1(test));
        EXPECT_EQ(child.status, QProcess::NormalExit) << "the program ended:\n" << child.output.toStdString();
        EXPECT_EQ(child.code, 0) << child.output.toStdString();
        EXPECT_TRUE(child.output.contains(QLatin1String(kPassed))) << child.output.toStdString();
    }
}
