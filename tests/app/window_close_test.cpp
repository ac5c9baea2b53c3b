#include "app/app_close_gate.h"
#include "app/app_fixture.h"

#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/network/api_failure.h"
#include "core/theme/app_fonts.h"
#include "core/utils/pending_edits.h"
#include "features/projects/project_providers.h"
#include "features/scopes/domain/release_note.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/task_providers.h"
#include "core/database/device_storage_service.h"
#include "core/utils/work_in_flight.h"
#include "features/account/data/local_session_store.h"
#include "features/account/presentation/auth_notifier.h"
#include "stand_in_account.h"
#include "support/log_capture.h"
#include "support/patience.h"
#include "support/slow_keyring.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QJsonDocument>
#include <QJsonArray>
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

// The program signed in to the stand-in over a database file, a preferences box and a keyring that
// all outlive it, as the next start of the program finds them.
struct SignedInProgram {
    SignedInProgram(StandInAccount &account, const QString &file, std::shared_ptr<LocalDatabase> preferences,
                    std::shared_ptr<SlowKeyring> keyring)
        : f(true, SyncActivity::LocalOnly, false, [&] {
              std::vector<ProviderOverride> o = account.overrides();
              db::AppDatabase::Options options;
              options.path = file;
              o.push_back(ProviderOverride::of(appDatabaseProvider, std::make_shared<db::AppDatabase>(options)));
              o.push_back(ProviderOverride::of(localDatabaseProvider, std::move(preferences)));
              o.push_back(ProviderOverride::of(deviceStorageProvider, std::make_shared<DeviceStorageService>(keyring, nullptr)));
              return o;
          }()) {}

    ProviderContainer &c() { return f.scope->container(); }
    AuthNotifier &auth() { return c().read(authFormProvider); }
    SyncStatusNotifier &status() { return c().read(syncStatusProvider); }

    AppFixture f;
};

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
        AppCloseGate gate(&window, &edits, [&] { return &database; }, {}, std::chrono::milliseconds(300));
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

// "Sign out & clear data" confirmed while the keyring is stopped, and the window closed at once.
// When the keyring answers within the close's own bound, the close waits for the sign-out: the
// stored session is gone before the window is. When it does not, the window closes after the
// bound and the sign-out stays recorded; the next start finishes it before anything signs in or
// syncs: it is not signed in, nothing is pulled back, and the stored session is gone.
TEST_F(ClosingTheWindow, AConfirmedSignOutIsNotUndoneByTheClose) {
    struct Case {
        const char *keyring;
        bool answersInTime;
        std::chrono::milliseconds bound;
    };
    for (const Case &c : {Case{"answers while the close waits", true, AppCloseGate::kDefaultBound},
                          Case{"stays stopped", false, std::chrono::milliseconds(300)}}) {
        SCOPED_TRACE(c.keyring);
        TempAppData appData;
        auto preferences = std::make_shared<LocalDatabase>();
        await(preferences->init());
        auto keyring = std::make_shared<SlowKeyring>();
        const QString sessionKey = DeviceStorageService::physicalKey(LocalSessionStore::kKey);
        const auto pending = [&] { return preferences->prefsBox()->containsKey(PendingSignOut::kKey); };
        StandInAccount account;
        {
            SignedInProgram program(account, file(), preferences, keyring);
            await(program.c().read(appDatabaseProvider).write([](db::Connection &connection) {
                connection.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, "
                                                  "updated_at) VALUES ('p1', 'TOV', 'Website', 1, 'active', 0, 0)"));
            }));
            ASSERT_NO_FATAL_FAILURE(StandInAccount::signIn(program.c()));
            ASSERT_TRUE(program.f.load());
            ASSERT_TRUE(program.f.waitForFirstFrameWork());
            ASSERT_TRUE(program.f.ui.waitFor([&] { return program.status().activity() != SyncActivity::LocalOnly; }));
            ASSERT_TRUE(keyring->values.contains(sessionKey));
            // The start's cycle ends first: one stopped at the keyring would hold up the sign-out.
            ASSERT_TRUE(program.f.ui.waitFor([&] { return !program.status().syncing() && !program.status().syncScheduled(); }));

            keyring->reads = SlowKeyring::Reads::Wait;
            keyring->holdRemovals = true;
            program.auth().signOut(true);
            // The session is ended at the account; the keyring holds up its removal, and the clear
            // waits behind it.
            ASSERT_TRUE(program.f.ui.waitFor([&] {
                return program.c().read(pendingSignOutProvider).stage() == PendingSignOut::Stage::ClearLocalData &&
                       keyring->waitingCalls() > 0;
            }));
            EXPECT_TRUE(pending());

            LogCapture log;
            PendingEdits edits(nullptr);
            AppCloseGate gate(
                program.f.ui.window(), &edits, [&] { return &program.c().read(appDatabaseProvider); },
                [&] { return program.c().get(workInFlightProvider).get(); }, c.bound);
            std::optional<bool> sessionLeftAtRelease;
            QObject::connect(&gate, &AppCloseGate::released, [&] { sessionLeftAtRelease = keyring->values.contains(sessionKey); });
            program.f.ui.window()->close();
            ASSERT_TRUE(gate.isClosing());
            if (c.answersInTime)
                keyring->answer();
            ASSERT_TRUE(program.f.ui.waitFor([&] { return sessionLeftAtRelease.has_value() && !program.f.ui.window()->isVisible(); },
                                             2 * kHangLimitMs));
            EXPECT_EQ(*sessionLeftAtRelease, !c.answersInTime) << "the close waited for the sign-out";
            EXPECT_EQ(pending(), !c.answersInTime);
            EXPECT_EQ(log.lines.join(QLatin1Char('\n')).contains(QStringLiteral("still running")), !c.answersInTime);
            // The program ends here; its keyring calls die with it.
            keyring->timeOut();
            ASSERT_TRUE(program.f.ui.waitFor([&] { return !program.auth().busy() && keyring->waitingCalls() == 0; }));
            await(program.c().read(appDatabaseProvider).read([](db::Connection &) { return 0; }));
        }
        keyring->answer();
        const int pulls = account.server.callCount(StandInSync::kPullRoute);
        const QString revokeRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-out");
        const int revokes = account.server.callCount(revokeRoute);

        {
            // The next start.
            SignedInProgram next(account, file(), preferences, keyring);
            EXPECT_EQ(await(next.c().read(sessionManagerProvider).currentSession()), std::nullopt)
                << "nothing may sign in with the session before the sign-out is finished";
            ASSERT_TRUE(next.f.load());
            ASSERT_TRUE(next.f.waitForFirstFrameWork());
            ASSERT_TRUE(next.f.ui.waitFor([&] { return !next.auth().busy() && !pending() && next.status().state().signedOut(); }));
            EXPECT_FALSE(keyring->values.contains(sessionKey));
            EXPECT_EQ(await(next.c().read(syncLocalRepositoryProvider).readState()).userId.value_or(QString()), QString());
            EXPECT_EQ(account.server.callCount(StandInSync::kPullRoute), pulls) << "nothing was pulled back";
            EXPECT_EQ(account.server.callCount(revokeRoute), revokes + (c.answersInTime ? 0 : 1));
            EXPECT_EQ(await(next.c().read(appDatabaseProvider).read([](db::Connection &connection) {
                          return db::integerFromSql(connection.scalar(QStringLiteral("SELECT COUNT(*) FROM projects"))).value_or(-1);
                      })),
                      0);
            EXPECT_TRUE(next.f.toasts->shown.empty()) << "no failure told";
            await(next.c().read(appDatabaseProvider).read([](db::Connection &) { return 0; }));
        }
        ASSERT_TRUE(QFile::remove(file()));
        QFile::remove(file() + QStringLiteral("-wal"));
        QFile::remove(file() + QStringLiteral("-shm"));
    }
}

// A sign-in the keyring would not keep lives in memory only and goes when the program closes: the
// close ends it at the account, within the close's own bound, so its tokens do not stay live for
// weeks with no device holding them.
TEST_F(ClosingTheWindow, ASessionKeptInMemoryOnlyIsEndedAtTheAccountAsTheProgramCloses) {
    TempAppData appData;
    auto preferences = std::make_shared<LocalDatabase>();
    await(preferences->init());
    auto keyring = std::make_shared<SlowKeyring>();
    keyring->reads = SlowKeyring::Reads::Locked; // every write refused: the sign-in stays in memory
    StandInAccount account;
    SignedInProgram program(account, file(), preferences, keyring);
    ASSERT_NO_FATAL_FAILURE(StandInAccount::signIn(program.c()));
    ASSERT_FALSE(program.c().read(authServiceProvider).sessionRemembered());
    const std::optional<AuthSession> session = await(program.c().read(sessionManagerProvider).currentSession());
    ASSERT_TRUE(session);
    ASSERT_TRUE(program.f.load());
    ASSERT_TRUE(program.f.waitForFirstFrameWork());
    const QString revokeRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-out");
    ASSERT_EQ(account.server.callCount(revokeRoute), 0);

    PendingEdits edits(nullptr);
    AppCloseGate gate(
        program.f.ui.window(), &edits, [&] { return &program.c().read(appDatabaseProvider); },
        [&] { return program.c().get(workInFlightProvider).get(); });
    std::optional<int> revokesAtRelease;
    QObject::connect(&gate, &AppCloseGate::released, [&] { revokesAtRelease = account.server.callCount(revokeRoute); });
    program.f.ui.window()->close();
    ASSERT_TRUE(program.f.ui.waitFor([&] { return revokesAtRelease.has_value() && !program.f.ui.window()->isVisible(); }));
    EXPECT_EQ(*revokesAtRelease, 1) << "the session dropped with the program was not ended at the account";
    try {
        await(program.c().read(authRepositoryProvider).refresh(session->refreshToken));
        ADD_FAILURE() << "the account still takes the session the program dropped";
    } catch (const ApiFailure &failure) {
        EXPECT_EQ(failure.kind(), ApiFailureKind::unauthorized);
    }
    await(program.c().read(appDatabaseProvider).read([](db::Connection &) { return 0; }));
}

// A sign-out the account did not hear of at an earlier start is owed: the window closed at once
// after this start still waits for the start to tell it, within the close's bound.
TEST_F(ClosingTheWindow, ARevocationOwedSinceAnEarlierStartIsToldBeforeTheProgramEnds) {
    TempAppData appData;
    auto preferences = std::make_shared<LocalDatabase>();
    await(preferences->init());
    auto keyring = std::make_shared<SlowKeyring>();
    StandInAccount account;
    const QString owedToken = account.server.accounts()
                                  .createAccount(QStringLiteral("owed@example.com"), StandInAccount::kPassword)
                                  .value(QStringLiteral("refreshToken"))
                                  .toString();
    ASSERT_FALSE(owedToken.isEmpty());
    keyring->values.insert(DeviceStorageService::physicalKey(LocalSessionStore::kOwedKey),
                           QString::fromUtf8(QJsonDocument(QJsonArray{owedToken}).toJson(QJsonDocument::Compact)));
    const QString revokeRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-out");
    account.server.hold(revokeRoute);
    SignedInProgram program(account, file(), preferences, keyring);
    ASSERT_TRUE(program.f.load());
    ASSERT_TRUE(program.f.ui.waitFor([&] { return account.server.heldCount(revokeRoute) == 1; }));

    PendingEdits edits(nullptr);
    AppCloseGate gate(
        program.f.ui.window(), &edits, [&] { return &program.c().read(appDatabaseProvider); },
        [&] { return program.c().get(workInFlightProvider).get(); });
    std::optional<bool> toldAtRelease;
    QObject::connect(&gate, &AppCloseGate::released,
                     [&] { toldAtRelease = !account.server.accounts().takesRefreshToken(owedToken); });
    program.f.ui.window()->close();
    // The close waits for the work in flight, or it is let through at once.
    ASSERT_TRUE(program.f.ui.waitFor([&] { return toldAtRelease.has_value() || program.c().get(workInFlightProvider)->busy(); }));
    account.server.release(revokeRoute);
    ASSERT_TRUE(program.f.ui.waitFor([&] { return toldAtRelease.has_value() && !program.f.ui.window()->isVisible(); }));
    EXPECT_TRUE(*toldAtRelease) << "the program ended before the owed sign-out reached the account";
    EXPECT_FALSE(account.server.accounts().takesRefreshToken(owedToken));
    await(program.c().read(appDatabaseProvider).read([](db::Connection &) { return 0; }));
}
