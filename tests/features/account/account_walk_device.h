/*
 * Drives the account and sync code from a line-based script. run() boots the app, reports the
 * settled state unasked, then takes queued lines one by one, passes each to handle() and prints
 * the object it returns. Waiting is done by spinning the Qt event loop, which is also what lets
 * input arrive and coroutines move on. Handlers act through the notifier and services in the
 * scope's container, and most then call settle() before reading the outcome back. A close destroys
 * the scope those accessors need, so it also ends the loop.
 */
#pragma once

#include "app/app_close_gate.h"
#include "app/app_scope.h"
#include "app/initialize_tovrin.h"
#include "app/tovrin_app_state.h"
#include "core/config/flavor_config.h"
#include "core/db/app_database.h"
#include "core/platform/url_scheme_registrar.h"
#include "core/sync/sync_service.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/toasts.h"
#include "core/utils/work_in_flight.h"
#include "features/account/account_providers.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_notifier.h"
#include "support/coro.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>
#include <deque>
#include <functional>

#include <unistd.h>

namespace tovrin::test::walk {

// One start of the program, in a process of its own so that it can be killed at any point: built
// as the program's start-up builds it (its boot, its keyring, its first-frame work, its close
// gate), on the folders, the session bus and the server address its environment names. Reads one
// command a line on standard input, as a person would act on the screens, and answers each with
// one line "walk> <json>" on standard output.
class Device {
public:
    static constexpr const char *kPrefix = "walk> ";

    // Needs an existing GUI application object, since it makes a window and relies on the event
    // loop. Returns after a close command, or once input has ended and the queue is empty.
    void run() {
        FlavorConfigWrapper::init();
        BootDependencies deps = defaultBootDependencies();
        const QString scratch = qEnvironmentVariable("HOME");
        deps.urlSchemeRegistrar = std::make_shared<FreedesktopUrlSchemeRegistrar>(scratch + QStringLiteral("/applications"),
                                                                                  scratch + QStringLiteral("/mimeapps.list"));
        deps.executablePath = QStringLiteral("/usr/bin/tovrin");
        m_toasts = std::make_shared<Toasts>(nullptr);
        // Connected before the boot, so toasts raised during start-up are recorded too.
        QObject::connect(m_toasts.get(), &Toasts::toastChanged, m_toasts.get(), [this] { m_told << m_toasts->message(); });
        deps.toasts = m_toasts;
        // Never restarted, so each figure printed below counts from the same moment: booted 300
        // and first frame 450 mean 150 ms of first-frame work.
        QElapsedTimer phases;
        phases.start();
        m_scope = await(initializeTovrin(std::move(deps)));
        const qint64 booted = phases.elapsed();
        m_window = std::make_unique<QQuickWindow>();
        // The gate gets lookups instead of pointers: database and work counter are fetched at each
        // call, and both come back null while there is no scope.
        m_closeGate = std::make_unique<AppCloseGate>(
            m_window.get(), nullptr, [this]() -> db::AppDatabase * { return m_scope ? c().get(appDatabaseProvider).get() : nullptr; },
            [this]() -> WorkInFlight * { return m_scope ? c().get(workInFlightProvider).get() : nullptr; });
        m_window->show();
        m_state = std::make_unique<TovrinAppState>();
        m_state->setScope(m_scope.get());
        await(m_state->runFirstFrameWork());
        const qint64 firstFrame = phases.elapsed();
        settle();
        const qint64 settled = phases.elapsed();
        QJsonObject started = observe();
        std::fprintf(stderr, "walk: booted %lld, first frame %lld, settled %lld, observed %lld ms\n", booted, firstFrame,
                     settled, phases.elapsed());
        // Only this first answer carries the folder; later observe answers leave it out.
        started.insert(QStringLiteral("dataFolder"), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        say(started);

        // Fires whenever an event loop spins, so also during a wait inside handle(). Lines
        // arriving then are only queued, which keeps commands in order and never nests them.
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &input, [this] { readInput(); });
        while (!m_closed) {
            // The bound is 86,400,000 ms, one day, which still fits an int. Lines queued before
            // the input ended are all handled first; an empty queue after this wait means end of
            // input or the bound reached, and either ends the loop.
            waitUntil([this] { return !m_lines.empty() || m_eof; }, 24 * 3600 * 1000);
            if (m_lines.empty())
                break;
            const QString line = QString::fromUtf8(m_lines.front());
            m_lines.pop_front();
            // Runs of spaces count as one, so an argument can't hold a space. A blank line gives
            // no words and is answered as an unknown command.
            say(handle(line.split(u' ', Qt::SkipEmptyParts)));
        }
    }

private:
    // Valid only while m_scope is set, which also holds for the two accessors below.
    ProviderContainer &c() { return m_scope->container(); }
    AuthNotifier &notifier() { return *c().get(authFormProvider); }
    AuthService &service() { return *c().get(authServiceProvider); }

    // Bounds a hang only: what did not come is seen in the answer.
    static void waitUntil(const std::function<bool()> &condition, int timeoutMs) {
        // Checks the condition first and returns at once if it already holds. On a timeout the
        // caller simply carries on.
        if (!QTest::qWaitFor(condition, timeoutMs))
            std::fprintf(stderr, "walk: waited %d ms in vain\n", timeoutMs);
    }

    static void say(const QJsonObject &answer) {
        // Compact JSON has no raw line breaks, and those inside strings are escaped, so an answer
        // can't spill over its line.
        std::printf("%s%s\n", kPrefix, QJsonDocument(answer).toJson(QJsonDocument::Compact).constData());
        // Standard output is block-buffered on a pipe; without the flush the other side could wait
        // for an answer still held here.
        std::fflush(stdout);
    }

    void readInput() {
        char chunk[4096];
        // One read may bring part of a line or several. From "observe\nsig" the word "observe" is
        // queued and "sig" stays in m_buffer until its newline comes.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // End of input and a read error are treated alike; an unfinished last line is never
            // queued.
            m_eof = true;
            return;
        }
        m_buffer.append(chunk, n);
        for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
            m_lines.push_back(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
    }

    // Until no account request runs (the start's own sign-out among them) and no sync cycle.
    void settle() {
        // All four must be false at the same moment. As the check is made at once, a request just
        // issued is waited for only if the notifier already reports it when the issuing call
        // returns.
        waitUntil(
            [this] {
                AuthNotifier &n = notifier();
                return !n.busy() && !n.requestRunning() && !n.signingOut() && !c().read(syncStatusProvider).syncing();
            },
            120000);
    }

    QJsonObject answerOf() {
        AuthNotifier &n = notifier();
        QJsonObject o;
        o.insert(QStringLiteral("error"), n.error());
        o.insert(QStringLiteral("done"), n.done());
        return o;
    }

    // What the screens would show now, and the session the program would use.
    QJsonObject observe() {
        // An empty "session" or "owner" means there is none, while "?" means that reading it
        // threw. The two token fields appear only with a session.
        QJsonObject o;
        try {
            const std::optional<AuthSession> session = await(service().currentSession());
            o.insert(QStringLiteral("session"), session ? session->userId : QString());
            if (session) {
                o.insert(QStringLiteral("access"), session->accessToken);
                o.insert(QStringLiteral("refresh"), session->refreshToken);
            }
        } catch (...) {
            o.insert(QStringLiteral("session"), QStringLiteral("?"));
        }
        o.insert(QStringLiteral("remembered"), service().sessionRemembered());
        const auto stage = service().pendingSignOut();
        // Three outcomes: empty for no sign-out pending, "clear" for the stage that clears local
        // data, "end" for any other stage.
        o.insert(QStringLiteral("pending"), !stage                                           ? QString()
                                             : *stage == PendingSignOut::Stage::ClearLocalData ? QStringLiteral("clear")
                                                                                               : QStringLiteral("end"));
        o.insert(QStringLiteral("othersData"), await(service().othersDataSignedOut()));
        try {
            const SyncSessionState state = await(c().get(syncServiceProvider)->state());
            o.insert(QStringLiteral("owner"), state.userId.value_or(QString()));
        } catch (...) {
            o.insert(QStringLiteral("owner"), QStringLiteral("?"));
        }
        o.insert(QStringLiteral("toasts"), QJsonArray::fromStringList(m_told));
        return o;
    }

    QJsonObject handle(const QStringList &words) {
        // value() yields an empty string for a missing word, so short commands reach the handlers
        // with empty arguments and do not fail here.
        const QString verb = words.value(0);
        if (verb == QLatin1String("signout-begin")) {
            // Not waited for, nor anything before it: the program is killed while it runs.
            notifier().signOut(words.value(1) == QLatin1String("clear"));
            return {};
        }
        // Commands below start from rest: a sign-out left by signout-begin or a sync left by
        // sync-begin is waited for here, within the bound of settle(). Only signout-begin, handled
        // above, can meet either still running.
        settle();
        if (verb == QLatin1String("observe"))
            return observe();
        if (verb == QLatin1String("signin")) {
            // As the sign-in page: opened, its notice read, then the form sent.
            notifier().startAt(AuthStep::SignIn);
            // Read before the form is sent, so the answer tells what stood before this sign-in,
            // which may itself change it.
            const bool notice = await(service().othersDataSignedOut());
            // "consent": the person turns on the switch that takes the data set aside.
            if (words.value(3) == QLatin1String("consent"))
                notifier().setDataConsent(true);
            notifier().signIn(words.value(1), words.value(2));
            settle();
            QJsonObject o = answerOf();
            o.insert(QStringLiteral("notice"), notice);
            return o;
        }
        if (verb == QLatin1String("signup-request")) {
            notifier().startAt(AuthStep::SignUpEmail);
            const bool notice = await(service().othersDataSignedOut());
            notifier().requestSignUpCode(words.value(1));
            settle();
            QJsonObject o = answerOf();
            o.insert(QStringLiteral("notice"), notice);
            return o;
        }
        // Does not call startAt(), so it continues from the step signup-request left in the
        // notifier; a signin in between would move that step.
        if (verb == QLatin1String("signup-finish")) {
            notifier().checkSignUpCode(words.value(1));
            settle();
            // A refused code ends here with its error, and completeSignUp() is not called.
            if (!notifier().error().isEmpty())
                return answerOf();
            notifier().completeSignUp(words.value(2));
            settle();
            return answerOf();
        }
        if (verb == QLatin1String("reset-request")) {
            // The password change of the account page: pinned to the signed-in account.
            notifier().startAt(AuthStep::ForgotPassword);
            waitUntil([this] { return !notifier().state().pinning; }, 120000);
            QJsonObject o;
            o.insert(QStringLiteral("pinned"), notifier().pinnedEmail());
            // No pinned address counts as not signed in, and no reset is requested.
            if (!notifier().error().isEmpty() || notifier().pinnedEmail().isEmpty()) {
                o.insert(QStringLiteral("error"), notifier().error().isEmpty() ? QStringLiteral("not signed in") : notifier().error());
                return o;
            }
            // The address is left empty because the notifier already holds the pinned one.
            notifier().requestPasswordReset(QString());
            settle();
            o.insert(QStringLiteral("error"), notifier().error());
            return o;
        }
        if (verb == QLatin1String("reset-finish")) {
            notifier().checkResetCode(words.value(1));
            settle();
            if (!notifier().error().isEmpty())
                return answerOf();
            notifier().resetPassword(words.value(2));
            settle();
            return answerOf();
        }
        if (verb == QLatin1String("signout")) {
            notifier().signOut(words.value(1) == QLatin1String("clear"));
            settle();
            return answerOf();
        }
        if (verb == QLatin1String("work")) {
            const QString id = words.value(1);
            const QString key = words.value(2);
            // Writes the row straight into the database. The id doubles as the name: "work p1 KEY"
            // stores id p1, key KEY, name p1.
            await(c().get(appDatabaseProvider)->write([id, key](db::Connection &connection) {
                connection.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                                  "VALUES (?, ?, ?, 4280391411, 'active', 1700000000, 1700000000)"),
                                   {id, key, id});
            }));
            return {};
        }
        if (verb == QLatin1String("sync")) {
            QJsonObject o;
            o.insert(QStringLiteral("synced"), await(c().get(syncStatusProvider)->syncNow()));
            return o;
        }
        if (verb == QLatin1String("sync-begin")) {
            // Not waited for: the next command meets it running.
            auto status = c().get(syncStatusProvider);
            auto finished = std::make_shared<bool>(false);
            // Status and flag are passed as parameters because the coroutine frame keeps its own
            // copies; captures would die with this temporary lambda at the first suspension. The
            // dropped task runs on by itself.
            [](std::shared_ptr<SyncStatusNotifier> s, std::shared_ptr<bool> done) -> QCoro::Task<> {
                co_await s->syncNow();
                *done = true;
            }(status, finished);
            // A short cycle may be over before a poll sees it syncing; without the flag the wait
            // would then last its full two minutes. In that case the answer is false.
            waitUntil([&] { return status->syncing() || *finished; }, 120000);
            QJsonObject o;
            o.insert(QStringLiteral("syncing"), status->syncing());
            return o;
        }
        if (verb == QLatin1String("close")) {
            // As the window's close: the close gate waits for the work in flight, within its bound.
            bool released = false;
            // Connected before close(), in case the signal comes during that call. The handler
            // writes to a local by reference, which holds because the gate is destroyed before
            // this block returns.
            QObject::connect(m_closeGate.get(), &AppCloseGate::released, m_closeGate.get(), [&] { released = true; });
            m_window->close();
            waitUntil([&] { return released && !m_window->isVisible(); }, 120000);
            // The state holds a bare pointer to the scope, and the gate one to the window plus
            // callbacks into the scope, so these two go first. This happens even if the wait ran
            // out, in which case "closed" is false.
            m_state.reset();
            m_closeGate.reset();
            m_scope.reset();
            m_window.reset();
            m_closed = true;
            QJsonObject o;
            o.insert(QStringLiteral("closed"), released);
            return o;
        }
        QJsonObject o;
        o.insert(QStringLiteral("error"), QStringLiteral("unknown command ") + verb);
        return o;
    }

    std::shared_ptr<Toasts> m_toasts;
    // Never emptied, so each observe lists all toast messages since the start.
    QStringList m_told;
    // Declared before the window, gate and state, so that when input ends without a close, reverse
    // destruction removes those three while the scope still exists.
    std::unique_ptr<AppScope> m_scope;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<AppCloseGate> m_closeGate;
    std::unique_ptr<TovrinAppState> m_state;
    // Bytes received since the last newline.
    QByteArray m_buffer;
    std::deque<QByteArray> m_lines;
    bool m_eof = false;
    bool m_closed = false;
};

} // namespace tovrin::test::walk
