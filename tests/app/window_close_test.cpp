#include "app/app_close_gate.h"
#include "app/app_fixture.h"

#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/theme/app_fonts.h"
#include "core/utils/pending_edits.h"
#include "features/projects/project_providers.h"
#include "features/scopes/domain/release_note.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/task_providers.h"
#include "support/log_capture.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <optional>
#include <semaphore>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The application on a database file of its own that outlives it, with one project holding one
// task and one version holding one release note entry; closed the way the window manager closes
// it, and then ended the way the program ends.
struct ClosingApp {
    explicit ClosingApp(const QString &file)
        : f(true, SyncActivity::LocalOnly, false,
            {ProviderOverride::of(appDatabaseProvider, std::make_shared<db::AppDatabase>([&] {
                                      db::AppDatabase::Options options;
                                      options.path = file;
                                      return options;
                                  }()))}) {
        registerAppFonts();
        PendingEdits::installFor(f.ui.engine(), &edits);
        ProjectService &projects = f.scope->container().read(projectServiceProvider);
        projectId = await(projects.create(QColor(0xFF2563EB), QString(), QStringLiteral("Website"))).id();
        TaskService &tasks = f.scope->container().read(taskServiceProvider);
        taskId = await(tasks.create(std::nullopt, projectId, std::nullopt, QStringLiteral("Write the copy")))->id();
        ScopeService &scopes = f.scope->container().read(scopeServiceProvider);
        versionId = await(scopes.createVersion(std::nullopt, QStringLiteral("1.0"), projectId)).id();
        const QDateTime now = QDateTime::currentDateTime();
        await(f.scope->container().read(scopeRepositoryProvider)
                  .saveNotes({ReleaseNote({.id = QStringLiteral("note-1"),
                                           .versionId = versionId,
                                           .summary = QStringLiteral("Faster start"),
                                           .sortOrder = 0,
                                           .createdAt = now,
                                           .updatedAt = now})}));
    }

    bool openPage(const char *name, const char *screen) {
        return f.router()->pushNamed(QString::fromLatin1(name), QVariantMap{{QStringLiteral("id"), projectId}}) &&
               f.ui.waitFor([&] { return f.shows(QString::fromLatin1(screen)); });
    }
    bool openTaskSheet() {
        if (!openPage("project-detail", "project-detail-screen"))
            return false;
        QMetaObject::invokeMethod(f.find(QStringLiteral("project-detail-screen")), "openTaskDetails", Q_ARG(QString, taskId));
        return f.ui.waitFor([&] {
            QQuickItem *notes = f.ui.find(QStringLiteral("task-detail-notes-input"));
            return notes && notes->isVisible() && notes->isEnabled();
        });
    }
    bool openReleaseNotes() {
        if (!openPage("project-versions", "project-versions-screen"))
            return false;
        QMetaObject::invokeMethod(f.find(QStringLiteral("project-versions-screen")), "openReleaseNotes",
                                  Q_ARG(QVariant, versionId));
        return f.ui.waitFor([&] { return f.find(QStringLiteral("release-note-entry-note-1")) != nullptr; });
    }
    // Clicks into a field and types at the end of its text.
    bool typeAtEnd(const QString &objectName, const QString &text) {
        QQuickItem *field = nullptr;
        if (!f.ui.waitFor([&] {
                field = f.ui.find(objectName);
                return field && field->isVisible() && field->width() > 0;
            }))
            return false;
        f.ui.click(field);
        if (!f.ui.waitFor([&] { return field->hasActiveFocus(); }))
            return false;
        f.ui.pressKey(Qt::Key_End, Qt::ControlModifier);
        f.ui.typeText(text);
        return true;
    }

    // The window manager's close: a close event on the window, the first of which the gate holds
    // while the edits are stored. True once the window is closed.
    bool closeWindow() {
        AppCloseGate gate(f.ui.window(), &edits, [this] { return &f.scope->container().read(appDatabaseProvider); });
        bool released = false;
        QObject::connect(&gate, &AppCloseGate::released, [&] { released = true; });
        f.ui.window()->close();
        return f.ui.waitFor([&] { return released && !f.ui.window()->isVisible(); });
    }

    // Keeps the database busy until the close begins: a write queued meanwhile is still on its
    // way when the window is closed.
    std::function<void()> holdDatabase;
    PendingEdits edits{nullptr};
    AppFixture f;
    QString projectId;
    QString taskId;
    QString versionId;
};

// One text column of one row, read from the file by a connection of its own.
std::optional<QString> storedText(const QString &file, const QString &sql, const QString &id) {
    db::Connection connection = db::Connection::open(file);
    return db::textFromSql(connection.scalar(sql, {db::toSql(id)}));
}

class ClosingTheWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(files.isValid());
        // The harness's window is not the program's last window to the test's event loops.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override { QGuiApplication::setQuitOnLastWindowClosed(true); }

    QString file() const { return files.filePath(QStringLiteral("tovrin.sqlite")); }

    QTemporaryDir files;
};

} // namespace

// Each editor whose field keeps its edit on going away: typed into, never left, and the window
// closed. After the program has ended, the file holds the text. A field left just before the
// close has its write on the way as the window closes: that one is stored too.
TEST_F(ClosingTheWindow, WhatIsTypedInEachEditorIsStored) {
    struct Case {
        const char *name;
        std::function<bool(ClosingApp &)> type;
        const char *sql;
        std::function<QString(ClosingApp &)> row;
        QString stored;
    };
    const QList<Case> cases{
        {"notes in a task's sheet",
         [](ClosingApp &a) {
             return a.openTaskSheet() && a.typeAtEnd(QStringLiteral("task-detail-notes-input"), QStringLiteral("Call the printer"));
         },
         "SELECT notes FROM tasks WHERE id = ?", [](ClosingApp &a) { return a.taskId; }, QStringLiteral("Call the printer")},
        {"notes in a task's sheet, left just before the close",
         [](ClosingApp &a) {
             if (!a.openTaskSheet() || !a.typeAtEnd(QStringLiteral("task-detail-notes-input"), QStringLiteral("Ask for a quote")))
                 return false;
             a.holdDatabase();
             a.f.ui.pressKey(Qt::Key_Tab);
             return !a.f.ui.find(QStringLiteral("task-detail-notes-input"))->hasActiveFocus();
         },
         "SELECT notes FROM tasks WHERE id = ?", [](ClosingApp &a) { return a.taskId; }, QStringLiteral("Ask for a quote")},
        {"a task's title on its row, without Enter",
         [](ClosingApp &a) {
             return a.openPage("project-detail", "project-detail-screen") &&
                    a.typeAtEnd(QStringLiteral("task-title-") + a.taskId, QStringLiteral(" for the landing page"));
         },
         "SELECT title FROM tasks WHERE id = ?", [](ClosingApp &a) { return a.taskId; },
         QStringLiteral("Write the copy for the landing page")},
        {"a release note entry",
         [](ClosingApp &a) {
             return a.openReleaseNotes() && a.typeAtEnd(QStringLiteral("release-note-entry-note-1"), QStringLiteral(" and sign-in"));
         },
         "SELECT summary FROM release_notes WHERE id = ?", [](ClosingApp &) { return QStringLiteral("note-1"); },
         QStringLiteral("Faster start and sign-in")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString row;
        std::counting_semaphore<2> busy(0);
        std::atomic<bool> letGo = false;
        const auto endBusy = [&] {
            if (!letGo.exchange(true))
                busy.release();
        };
        std::optional<QCoro::Task<int>> busyJob;
        {
            ClosingApp app(file());
            ASSERT_TRUE(app.f.load());
            app.holdDatabase = [&] {
                busyJob = app.f.scope->container().read(appDatabaseProvider).read([&busy](db::Connection &) {
                    busy.acquire();
                    return 0;
                });
                QObject::connect(&app.edits, &PendingEdits::commitRequested, endBusy);
            };
            const bool typed = c.type(app);
            row = c.row(app);
            const bool closed = typed && app.closeWindow();
            endBusy();
            ASSERT_TRUE(typed);
            ASSERT_TRUE(closed);
            // The program ends here: the screens go, then the state container with the database.
        }
        EXPECT_EQ(storedText(file(), QString::fromLatin1(c.sql), row), c.stored);
        ASSERT_TRUE(QFile::remove(file()));
        QFile::remove(file() + QStringLiteral("-wal"));
        QFile::remove(file() + QStringLiteral("-shm"));
    }
}

// The close waits for the database, but not for ever: a database whose file cannot be opened
// fails its writes and lets the window close at once; one that stays busy is waited for up to the
// bound, and then the window closes anyway, saying so in the log.
TEST_F(ClosingTheWindow, ADatabaseThatFailsOrHangsDoesNotHoldTheCloseForEver) {
    struct Case {
        const char *name;
        bool busy;
    };
    for (const Case &c : {Case{"failing", false}, Case{"busy", true}}) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        db::AppDatabase::Options options;
        // A file inside a file: the folder can never be made.
        QFile blocker(files.filePath(QStringLiteral("not-a-folder")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        options.path = c.busy ? file() : blocker.fileName() + QStringLiteral("/tovrin.sqlite");
        db::AppDatabase database(options);
        std::binary_semaphore hold(0);
        PendingEdits edits(nullptr);
        // The editor's write, queued as the close asks for it.
        bool failed = false;
        QObject::connect(&edits, &PendingEdits::commitRequested, [&] {
            [](db::AppDatabase &db, bool busy, std::binary_semaphore &hold, bool &failed) -> QCoro::Task<> {
                try {
                    co_await db.write([busy, &hold](db::Connection &) {
                        if (busy)
                            hold.acquire();
                    });
                } catch (const std::exception &) {
                    failed = true;
                }
            }(database, c.busy, hold, failed);
        });
        QQuickWindow window;
        window.resize(200, 200);
        window.show();
        AppCloseGate gate(&window, &edits, [&] { return &database; }, std::chrono::milliseconds(300));
        window.close();
        EXPECT_TRUE(gate.isClosing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, kHangLimitMs));
        const bool toldOfTheWait = log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("still busy"));
        EXPECT_EQ(toldOfTheWait, c.busy);
        EXPECT_EQ(failed, !c.busy) << "the write was let run";
        hold.release();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !database.hasPendingWork(); }, kHangLimitMs));
    }
}
