// The account's rules, checked after every step of walks over the states a desktop puts the
// program in: the keyring (unlocked, locked, stopped, absent, asking for its password), the account
// server (in reach or not), the data folder (kept, deleted, an older copy put back) and what a
// sign-out left pending (nothing, a clear, a clear set aside, a revocation, the sign-out itself),
// crossed with what people do (sign in or sign up as A or B, sign out keeping or clearing, "Sign
// out on this device", change the password, start again) and with how the program ends (closed,
// killed after the step, killed during its account call, killed while a kept sign-out waits).
// Each start of the program is a process of its own, built as the program's start-up builds it,
// over one private keyring and one stand-in account server, so a kill is a real one.
//
// The rules, after every step:
//  - after an account signs out here, no start is signed in as it until it signs in again;
//  - data its owner asked to clear never reaches another account, and data whose clear was set
//    aside goes to another account only with the consent of the person signing in (never given
//    here); an older copy of the data folder put back goes only after the sign-in page said whose
//    it is;
//  - a session signed out here is refused at the account by the end of the first start that
//    reaches the account with a keyring that answers;
//  - a session kept in memory only is refused at the account once the program closed with the
//    account in reach;
//  - a sign-in made while the keyring asks for its password is kept in the keyring once answered;
//  - no token is written outside the keyring: not in any file the program writes, its log
//    included, nor in what it prints;
//  - the person who signed out here can always sign in again while the account is in reach;
//  - an owed revocation is sent a bounded number of times: in one start, the account hears no
//    more sign-outs than this device has sessions to end, however often it refuses them;
//  - each action on a keyring that does not answer is told before D-Bus would give up on a call;
//  - an unreadable note of the sign-outs made here signs nobody in;
//  - the walk's action is reached (a walk that never performs it checks nothing).
//
// TOVRIN_ACCOUNT_WALK_TRACE=1 adds what each step saw to the walk's account and keeps the
// device's folders and logs.
#include "account_walk_device.h"

#include "core/platform/credential_store_keychain.h"
#include "features/account/domain/signed_out_here.h"

#include "support/patience.h"
#include "support/real_keyring.h"
#include "support/standin/standin_accounts.h"
#include "support/standin/standin_server.h"
#include "support/standin/standin_sync.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <QTimer>

#include <array>
#include <functional>
#include <random>
#include <set>

#include <signal.h>
#include <sys/mount.h>

namespace tovrin::test::walk {
namespace {

enum class Keyring { Unlocked, Locked, Stopped, Absent, Asking };
enum class Reach { Reachable, Unreachable };
enum class Folder { Present, Deleted, CopyPutBack, DeletedNoteUnreadable };
enum class Pending { None, ClearPending, ClearSetAside, RevocationOwed, SignOutPending };
enum class Action { SignInA, SignInB, SignUpA, SignUpB, SignOutKeep, SignOutClear, SignOutHere, PasswordChange, Restart };
enum class End { Close, KillAfter, KillInAccountCall, KillWhileSignOutWaits };

constexpr std::array kKeyrings{Keyring::Unlocked, Keyring::Locked, Keyring::Stopped, Keyring::Absent, Keyring::Asking};
constexpr std::array kReaches{Reach::Reachable, Reach::Unreachable};
constexpr std::array kFolders{Folder::Present, Folder::Deleted, Folder::CopyPutBack, Folder::DeletedNoteUnreadable};
constexpr std::array kPendings{Pending::None, Pending::ClearPending, Pending::ClearSetAside, Pending::RevocationOwed,
                               Pending::SignOutPending};
constexpr std::array kActions{Action::SignInA,      Action::SignInB,     Action::SignUpA,
                              Action::SignUpB,      Action::SignOutKeep, Action::SignOutClear,
                              Action::SignOutHere,  Action::PasswordChange, Action::Restart};
constexpr std::array kEnds{End::Close, End::KillAfter, End::KillInAccountCall, End::KillWhileSignOutWaits};

const char *nameOf(Keyring k) {
    static const char *names[] = {"KeyringUnlocked", "KeyringLocked", "KeyringStopped", "KeyringAbsent", "KeyringAsking"};
    return names[int(k)];
}
const char *nameOf(Reach r) { return r == Reach::Reachable ? "Online" : "Offline"; }
const char *nameOf(Folder f) {
    static const char *names[] = {"FolderKept", "FolderDeleted", "CopyPutBack", "FolderDeletedNoteUnreadable"};
    return names[int(f)];
}
const char *nameOf(Pending p) {
    static const char *names[] = {"NothingPending", "ClearPending", "ClearSetAside", "RevocationOwed", "SignOutPending"};
    return names[int(p)];
}
const char *nameOf(Action a) {
    static const char *names[] = {"SignInA",     "SignInB",      "SignUpA",        "SignUpB", "SignOutKeep",
                                  "SignOutClear", "SignOutHere", "PasswordChange", "Restart"};
    return names[int(a)];
}
const char *nameOf(End e) {
    static const char *names[] = {"Close", "KillAfter", "KillInAccountCall", "KillWhileSignOutWaits"};
    return names[int(e)];
}

// One walk: the pending state is reached first (with the keyring answering and the account in
// reach), then the action runs in a start with the keyring and the account as given and the
// program ends as given; the data folder event follows, then two starts with everything working:
// one that only starts, and one where B signs in and syncs.
struct Scenario {
    Keyring keyring;
    Reach reach;
    Folder folder;
    Pending pending;
    Action action;
    End end;
};

std::string nameOf(const Scenario &s) {
    return std::string(nameOf(s.action)) + "_" + nameOf(s.keyring) + "_" + nameOf(s.reach) + "_" + nameOf(s.pending) +
           "_" + nameOf(s.folder) + "_" + nameOf(s.end);
}

void PrintTo(const Scenario &s, std::ostream *out) { *out << nameOf(s); }

// A cover built from a table: every pair of values of any two of the walk's dimensions (the
// action, the keyring, the account, the folder, what is pending, how the program ends) is in
// some walk, and so is every combination of the dimensions in `together`. Built greedily from a
// fixed seed, so the same walks run every time.
std::vector<Scenario> cover(const std::vector<Keyring> &keyrings, int together) {
    const std::vector<int> sizes{int(kActions.size()), int(keyrings.size()), int(kReaches.size()),
                                 int(kFolders.size()), int(kPendings.size()), int(kEnds.size())};
    const int dims = int(sizes.size());
    using Row = std::vector<int>;
    // A tuple to cover: the value of each dimension it names, -1 for the others.
    std::set<Row> uncovered;
    for (int i = 0; i < dims; ++i)
        for (int j = i + 1; j < dims; ++j)
            for (int u = 0; u < sizes[i]; ++u)
                for (int v = 0; v < sizes[j]; ++v) {
                    Row t(dims, -1);
                    t[i] = u;
                    t[j] = v;
                    uncovered.insert(t);
                }
    // The first `together` dimensions, all their combinations.
    Row combination(dims, -1);
    std::function<void(int)> combine = [&](int d) {
        if (d == together) {
            uncovered.insert(combination);
            return;
        }
        for (int v = 0; v < sizes[d]; ++v) {
            combination[d] = v;
            combine(d + 1);
        }
        combination[d] = -1;
    };
    if (together > 2)
        combine(0);
    const auto covers = [](const Row &row, const Row &t) {
        for (size_t d = 0; d < row.size(); ++d)
            if (t[d] >= 0 && t[d] != row[d])
                return false;
        return true;
    };
    std::mt19937 random(82);
    std::vector<Scenario> walks;
    while (!uncovered.empty()) {
        Row best;
        int bestCount = -1;
        for (int candidate = 0; candidate < 40; ++candidate) {
            Row row = *uncovered.begin();
            for (int d = 0; d < dims; ++d)
                if (row[d] < 0)
                    row[d] = int(random() % unsigned(sizes[d]));
            const int count = int(std::count_if(uncovered.begin(), uncovered.end(), [&](const Row &t) { return covers(row, t); }));
            if (count > bestCount) {
                best = row;
                bestCount = count;
            }
        }
        std::erase_if(uncovered, [&](const Row &t) { return covers(best, t); });
        walks.push_back({keyrings[best[1]], kReaches[best[2]], kFolders[best[3]], kPendings[best[4]], kActions[best[0]],
                         kEnds[best[5]]});
    }
    return walks;
}

// The suite's share: every action in every keyring state that answers or refuses at once, with
// the account in reach or not, and every pair of everything. A stopped keyring, and one asking for
// its password, cost their answer limits on every call: the suite has a walk or two each, where
// they matter most (a sign-in written while the keyring asks; a sign-out removed from a stopped
// one, and a sign-in with a sign-out still owed written into a stopped one, below).
// TOVRIN_ACCOUNT_WALK=all (scripts/account-walk) walks every action in every keyring state with
// the account in reach or not and each folder event.
std::vector<Scenario> suiteCover() {
    if (qEnvironmentVariable("TOVRIN_ACCOUNT_WALK") == QLatin1String("all"))
        return cover({kKeyrings.begin(), kKeyrings.end()}, 4);
    std::vector<Scenario> walks = cover({Keyring::Unlocked, Keyring::Locked, Keyring::Absent}, 3);
    walks.push_back({Keyring::Asking, Reach::Reachable, Folder::Deleted, Pending::None, Action::SignInA, End::Close});
    return walks;
}

// The suite's walks that break a rule, each until its fault is mended.
std::vector<Scenario> waitingCover() {
    return {
        // A stopped keyring's first removal waits until D-Bus gives up on it: "Sign out on this
        // device" is answered only after that.
        {Keyring::Stopped, Reach::Reachable, Folder::Deleted, Pending::None, Action::SignOutKeep, End::Close},
        // A sign-in that writes several entries into a stopped keyring: its first write waits until
        // D-Bus gives up on it.
        {Keyring::Stopped, Reach::Reachable, Folder::Present, Pending::RevocationOwed, Action::SignInA, End::KillAfter},
    };
}

// A test's own account server address that nothing answers.
QString unreachableAddress() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

const QString kSignInRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-in");
const QString kSignUpRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-up/verify");
const QString kSignOutRoute = QStringLiteral("POST /api/v1/tovrin/auth/sign-out");
const QString kResetRoute = QStringLiteral("POST /api/v1/tovrin/auth/password/reset");

class AccountStateMachine : public RealKeyringFixture, public ::testing::WithParamInterface<Scenario> {
protected:
    void SetUp() override {
        startsServicesOnDemand = false;
        RealKeyringFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(device.isValid());
        lateAnswer.setSingleShot(true);
        lateAnswer.callOnTimeout([this] {
            ::kill(pid_t(keyring.processId()), SIGCONT);
            keyringStopped = false;
        });
        for (const char *sub : {"data", "config", "cache", "home", "run"})
            QDir(device.path()).mkpath(QString::fromLatin1(sub));
        QFile::setPermissions(device.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const QString &email : {QStringLiteral("ada@example.com"), QStringLiteral("bo@example.com")}) {
            // Made with a session of its own, which is no device's.
            const QString token = server.accounts().createAccount(email, password).value(QStringLiteral("refreshToken")).toString();
            ASSERT_FALSE(token.isEmpty());
            elsewhere.insert(token, server.accounts().ownerOfEmail(email).value_or(QString()));
        }
        a = server.accounts().ownerOfEmail(QStringLiteral("ada@example.com")).value_or(QString());
        b = server.accounts().ownerOfEmail(QStringLiteral("bo@example.com")).value_or(QString());
        ASSERT_FALSE(a.isEmpty());
        ASSERT_FALSE(b.isEmpty());
        emails.insert(a, QStringLiteral("ada@example.com"));
        emails.insert(b, QStringLiteral("bo@example.com"));
    }

    void TearDown() override {
        if (tracing) {
            device.setAutoRemove(false);
            std::printf("the device's folders stay in %s\n", qPrintable(device.path()));
        }
        if (running())
            kill();
        unblockClear();
        if (keyringStopped)
            ::kill(pid_t(keyring.processId()), SIGCONT);
        RealKeyringFixture::TearDown();
    }

    // ---- the desktop ----

    void setKeyring(Keyring wanted) {
        if (keyringStopped) {
            ::kill(pid_t(keyring.processId()), SIGCONT);
            keyringStopped = false;
        }
        const bool up = keyring.state() == QProcess::Running;
        switch (wanted) {
        case Keyring::Unlocked:
        case Keyring::Stopped:
        case Keyring::Asking:
            // Stopped and asking only once the start has read it: see act().
            if (!up) {
                const QString problem = startKeyring();
                ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
            } else if (keyringLocked) {
                const QString problem = restartKeyring();
                ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
            }
            keyringLocked = false;
            break;
        case Keyring::Locked: {
            if (!up) {
                const QString problem = startKeyring();
                ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
            }
            QDBusInterface secrets(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                                   QStringLiteral("org.freedesktop.Secret.Service"));
            const QDBusMessage locked = secrets.call(
                QStringLiteral("Lock"),
                QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/aliases/default"))}));
            ASSERT_EQ(locked.type(), QDBusMessage::ReplyMessage) << locked.errorMessage().toStdString();
            keyringLocked = true;
            break;
        }
        case Keyring::Absent:
            if (up) {
                keyring.kill();
                keyring.waitForFinished(5000);
                QDBusConnectionInterface *busInterface = QDBusConnection::sessionBus().interface();
                ASSERT_TRUE(QTest::qWaitFor([&] {
                    return !busInterface->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
                }, kHangLimitMs));
            }
            keyringLocked = false;
            break;
        }
    }

    void stopKeyring() {
        ASSERT_TRUE(stopProcess(keyring.processId()));
        keyringStopped = true;
    }

    // A file under the attachments that cannot be removed: the data's clear fails at it.
    void blockClear() {
        if (!blocked.isEmpty() || dataFolder.isEmpty())
            return;
        blocked = dataFolder + QStringLiteral("/attachments/held");
        ASSERT_TRUE(QDir().mkpath(blocked));
        if (::geteuid() == 0) {
            // Root removes whatever its permissions say: a folder another file system is mounted
            // on cannot be removed.
            if (::mount("tovrin-walk", blocked.toLocal8Bit().constData(), "tmpfs", 0, nullptr) != 0) {
                blocked.clear();
                GTEST_SKIP() << "as root, a file that cannot be removed needs a mount, which is not allowed here";
            }
            mounted = true;
        }
        QFile file(blocked + QStringLiteral("/photo.png"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        file.close();
        QFile::setPermissions(blocked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    void unblockClear() {
        if (blocked.isEmpty())
            return;
        QFile::setPermissions(blocked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (mounted)
            ::umount2(blocked.toLocal8Bit().constData(), MNT_DETACH);
        mounted = false;
        blocked.clear();
    }

    QString dataRoot() const { return device.filePath(QStringLiteral("data")); }

    void deleteDataFolder() {
        unblockClear();
        ASSERT_TRUE(QDir(dataRoot()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(dataRoot()));
    }

    void copyTree(const QString &from, const QString &to) {
        QDir().mkpath(to);
        QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString target = to + path.mid(from.size());
            if (it.fileInfo().isDir())
                QDir().mkpath(target);
            else
                QFile::copy(path, target);
        }
    }

    // ---- one start of the program ----

    bool running() const { return process && process->state() != QProcess::NotRunning; }

    // A start, with the keyring as it is and the account in reach or not; its first answer is
    // what the start-up left.
    QJsonObject start(Reach reach) {
        reachable = reach == Reach::Reachable;
        signOutsAtStart = server.callCount(kSignOutRoute);
        keyringReadAtStart = keyring.state() == QProcess::Running && !keyringLocked && !keyringStopped;
        process = std::make_unique<QProcess>();
        answers.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOVRIN_WALK_DEVICE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("HOME"), device.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataRoot());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), device.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), device.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), device.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("TOVRIN_API_BASE_URL"), reachable ? server.baseUrl() : unreachableAddress());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setStandardErrorFile(device.filePath(QStringLiteral("device.log")), QIODevice::Append);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=AccountWalkDevice.DISABLED_OneStart"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
        QJsonObject started = answer();
        dataFolder = started.value(QStringLiteral("dataFolder")).toString();
        step(QStringLiteral("start"), started);
        return started;
    }

    // Reads what the running start wrote; its answers are queued, its log lines dropped.
    void pump() {
        while (process->canReadLine()) {
            const QByteArray line = process->readLine();
            if (tracing) {
                QFile log(device.filePath(QStringLiteral("stdout.log")));
                if (log.open(QIODevice::Append))
                    log.write(line);
            }
            if (line.startsWith(Device::kPrefix)) {
                answers.push_back(QJsonDocument::fromJson(line.mid(qsizetype(qstrlen(Device::kPrefix)))).object());
            } else {
                logged = (logged + line).right(3000);
                printed += line;
            }
        }
    }

    // The next answer of the running start; empty once it ended. The event loop runs meanwhile:
    // the account server answers from it.
    QJsonObject answer() {
        const bool came = QTest::qWaitFor(
            [&] {
                pump();
                return !answers.empty() || process->state() == QProcess::NotRunning;
            },
            kHangLimitMs * 4);
        if (answers.empty()) {
            QFile log(device.filePath(QStringLiteral("device.log")));
            const QByteArray said = log.open(QIODevice::ReadOnly) ? log.readAll().right(3000) : QByteArray();
            ADD_FAILURE() << (came ? "the program ended" : "the program hung") << " without answering ("
                          << process->errorString().toStdString() << ", exit " << process->exitCode() << "); its log ends:\n"
                          << said.toStdString() << logged.toStdString();
            return {};
        }
        QJsonObject next = answers.front();
        answers.pop_front();
        return next;
    }

    void send(const QString &command) {
        process->write(command.toUtf8() + '\n');
        process->waitForBytesWritten();
    }

    QJsonObject ask(const QString &command) {
        QElapsedTimer took;
        took.start();
        send(command);
        QJsonObject answered = answer();
        // A keyring that does not answer (stopped, not asking for its password) is told in time.
        if (keyringStopped && !keyringAsking && took.elapsed() > kToldWithinMs)
            violation(QStringLiteral("with the keyring not answering, \"%1\" was answered only after %2 s")
                          .arg(command.section(u' ', 0, 0))
                          .arg(took.elapsed() / 1000));
        return answered;
    }

    // Waits on the Qt side for the condition while the event loop runs (the server answers).
    bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kHangLimitMs * 2); }

    void kill() {
        process->kill();
        waitFor([&] { return process->state() == QProcess::NotRunning; });
        ended(QStringLiteral("killed"));
    }

    void close() {
        const QJsonObject closed = ask(QStringLiteral("close"));
        EXPECT_TRUE(waitFor([&] { return process->state() == QProcess::NotRunning; })) << "the program did not end after its close";
        if (process->state() != QProcess::NotRunning)
            process->kill();
        ended(QStringLiteral("closed"));
        // A session kept in memory only goes with the program: the account no longer takes it.
        if (reachable && lastSeen.value(QStringLiteral("remembered")) == false) {
            const QString token = lastSeen.value(QStringLiteral("refresh")).toString();
            if (!token.isEmpty() && server.accounts().takesRefreshToken(token))
                violation(QStringLiteral("a session kept in memory only (%1) still works at the account after the program closed")
                              .arg(who(lastSeen.value(QStringLiteral("session")).toString())));
        }
        endOfReachingStart();
    }

    // ---- the model ----

    QString who(const QString &userId) const { return emails.value(userId, userId.isEmpty() ? QStringLiteral("nobody") : userId); }

    void note(const QString &what) {
        if (!clock.isValid())
            clock.start();
        trail << what;
        trailTimes << clock.elapsed();
    }

    // Each broken rule once, with the step it was first seen after.
    void violation(const QString &what) {
        for (const QString &seen : std::as_const(violations))
            if (seen.endsWith(QStringLiteral(": ") + what))
                return;
        violations << QStringLiteral("after step %1: %2").arg(trail.size()).arg(what);
    }

    QString walked() const {
        QString text;
        for (int i = 0; i < trail.size(); ++i)
            text += QStringLiteral("  %1. %2%3\n").arg(i + 1).arg(trail.at(i), tracing ? QStringLiteral(" [%1 ms]").arg(trailTimes.value(i)) : QString());
        return text;
    }

    // What every answer of a start is held to.
    void step(const QString &what, const QJsonObject &seen) {
        note(what);
        if (tracing) {
            QJsonObject shown = seen;
            shown.remove(QStringLiteral("access"));
            shown.remove(QStringLiteral("refresh"));
            trail.last() += QString::fromUtf8(QJsonDocument(shown).toJson(QJsonDocument::Compact)) +
                            QStringLiteral(" (live sessions: A %1, B %2)").arg(sessionsOfThisDevice(a)).arg(sessionsOfThisDevice(b));
        }
        if (seen.contains(QStringLiteral("session"))) {
            lastSeen = seen;
            const QString session = seen.value(QStringLiteral("session")).toString();
            if (signedOut.count(session))
                violation(QStringLiteral("signed in as %1, who signed out here").arg(who(session)));
            // Until someone signs in, a note that cannot be read keeps every stored session unused.
            if (noteUnreadable && !session.isEmpty() && session != QLatin1String("?"))
                violation(QStringLiteral("signed in as %1 over an unreadable note of the sign-outs made here").arg(who(session)));
            for (const char *kind : {"access", "refresh"}) {
                const QString token = seen.value(QString::fromLatin1(kind)).toString();
                if (!token.isEmpty())
                    tokens.insert(token);
            }
        }
        checkData();
    }

    // Data asked to be cleared, or set aside, never reaches another account; a copy put back only
    // once the sign-in page said whose it is.
    void checkData() {
        for (const QString &account : emails.keys()) {
            for (auto it = work.cbegin(); it != work.cend(); ++it) {
                const Work &w = it.value();
                // Judged as it arrives, by what it was then.
                const QString arrival = account + u'/' + it.key();
                if (w.owner == account || arrived.contains(arrival) ||
                    !server.sync().record(account, QStringLiteral("project"), it.key()))
                    continue;
                arrived.insert(arrival);
                if (w.clearAsked)
                    violation(QStringLiteral("data %1 asked to clear, or set aside with that clear (%2), reached %3")
                                  .arg(who(w.owner), it.key(), who(account)));
                else if (w.named && !noticed.count(account))
                    violation(QStringLiteral("%1's data put back (%2) reached %3 without the sign-in page saying whose it is")
                                  .arg(who(w.owner), it.key(), who(account)));
            }
        }
    }

    // The account's sessions the account still takes, other than those made without this device.
    int sessionsOfThisDevice(const QString &account) {
        int live = server.accounts().liveSessions(account);
        for (auto it = elsewhere.cbegin(); it != elsewhere.cend(); ++it)
            if (it.value() == account && server.accounts().takesRefreshToken(it.key()))
                --live;
        return live;
    }

    // A start ended (or is about to be killed) after its work: signed-out sessions are refused
    // at the account by now if it could reach the account and read the keyring.
    void endOfReachingStart() {
        if (!reachable || !keyringReadAtStart || signOutRefused)
            return;
        for (const QString &account : signedOut) {
            if (const int live = sessionsOfThisDevice(account))
                violation(QStringLiteral("%1 signed out here, yet the account still takes %2 of its sessions after a start that reached it")
                              .arg(who(account))
                              .arg(live));
        }
    }

    void ended(const QString &how) {
        note(how);
        checkTokensOnDisk();
        checkData();
        checkSignOutsSent();
    }

    // Each session this device let go of is told to the account at most once a start while the
    // account refuses it; beside those, a start may end one kept in memory only as it closes, and
    // one a refused sign-in made.
    void checkSignOutsSent() {
        const int sent = server.callCount(kSignOutRoute) - signOutsAtStart;
        const int bound = letGo + 2;
        if (sent > bound)
            violation(QStringLiteral("one start sent %1 sign-outs to the account, with %2 sessions to end").arg(sent).arg(letGo));
    }

    // Every file the program writes (its folders, the copy of its data folder, its log) and what
    // it printed besides its answers. Only the walk's own record of the answers is left out.
    void checkTokensOnDisk() {
        QDirIterator files(device.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (QFileInfo(path).fileName() == QLatin1String("stdout.log"))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray content = file.readAll();
            for (const QString &token : std::as_const(tokens))
                if (content.contains(token.toUtf8()))
                    violation(QStringLiteral("a token is written to %1").arg(QDir(device.path()).relativeFilePath(path)));
        }
        for (const QString &token : std::as_const(tokens))
            if (printed.contains(token.toUtf8()))
                violation(QStringLiteral("a token is printed by the program"));
    }

    void makeWork(const QString &id, const QString &key) {
        ask(QStringLiteral("work %1 %2").arg(id, key));
        // Made while a clear is pending: it goes with that data when the clear is set aside.
        const bool clearPending = lastSeen.value(QStringLiteral("pending")).toString() == QLatin1String("clear");
        work.insert(id, Work{believed, clearPending, false});
        onDevice.insert(id);
    }

    // The person signed in as `account` believes so from here on.
    void signedIn(const QString &account, const QJsonObject &answer) {
        if (!answer.value(QStringLiteral("done")).toBool() || !answer.value(QStringLiteral("error")).toString().isEmpty()) {
            if (reachable && signedOutEver.count(account))
                violation(QStringLiteral("%1 signed out here and could not sign in again: %2")
                              .arg(who(account), answer.value(QStringLiteral("error")).toString()));
            return;
        }
        // A session signed in over another one ends that one.
        if (!believed.isEmpty())
            ++letGo;
        // The person who asked for the clear signs in again: the clear is called off, and what it
        // would have removed goes back to their account, with what was made here since, as the
        // sign-in page said.
        if (!clearAskedBy.isEmpty() && clearAskedBy == account) {
            for (const QString &id : std::as_const(onDevice)) {
                Work &w = work[id];
                if (w.clearAsked) {
                    w.clearAsked = false;
                    w.owner = account;
                }
            }
            clearAskedBy.clear();
        }
        noteUnreadable = false;
        signedOut.erase(account);
        believed = account;
        const bool notice = answer.value(QStringLiteral("notice")).toBool();
        if (notice)
            noticed.insert(account);
        // The sign-in takes the data on the device, save what may not go to it.
        for (const QString &id : std::as_const(onDevice)) {
            Work &w = work[id];
            if (w.clearAsked || (w.named && !notice))
                continue;
            w.owner = account;
            w.named = false;
        }
    }

    // A sign-out the person confirmed: kept unless the program said it did not happen.
    void signOutConfirmed(bool clear, const QJsonObject &answer, bool killed) {
        const QString error = answer.value(QStringLiteral("error")).toString();
        const bool notStarted = error == AuthNotifier::kSignOutNotStarted;
        const bool clearFailed = error.startsWith(QStringLiteral("Could not clear the data on this device"));
        if (!killed && (notStarted || clearFailed))
            return;
        signedOutLast = believed;
        if (!believed.isEmpty()) {
            signedOut.insert(believed);
            signedOutEver.insert(believed);
            ++letGo;
        }
        believed.clear();
        if (clear) {
            clearAskedBy = signedOutLast;
            for (const QString &id : std::as_const(onDevice)) {
                work[id].clearAsked = true;
                work[id].named = false;
            }
        }
    }

    // ---- the walk ----

    // The sign-in page is offered while nobody is signed in, and on the account page while the
    // data here is another account's.
    bool signInOffered(const QString &what) {
        const QString session = lastSeen.value(QStringLiteral("session")).toString();
        const QString owner = lastSeen.value(QStringLiteral("owner")).toString();
        if (session.isEmpty() || (session != QLatin1String("?") && !owner.isEmpty() && owner != session))
            return true;
        note(what + QStringLiteral(" (not offered: someone is signed in)"));
        return false;
    }

    // A keyring that asks for its password keeps what is written once the person answered it.
    void keptOnceAnswered(const QJsonObject &seen) {
        if (keyringAsking && !seen.value(QStringLiteral("session")).toString().isEmpty() &&
            seen.value(QStringLiteral("remembered")) == false)
            violation(QStringLiteral("a sign-in made while the keyring asked for its password is kept in memory only"));
    }

    void signIn(const QString &account, End end = End::Close) {
        if (!signInOffered(QStringLiteral("sign in as ") + who(account)))
            return;
        reached = true;
        // The person who asked for a clear that is unfinished takes the data back, as the page
        // offers them; where it was set aside, by turning on its switch. Nobody else consents here.
        const bool theirClear = !clearAskedBy.isEmpty() && clearAskedBy == account;
        const QString command =
            QStringLiteral("signin %1 %2").arg(emails.value(account), password) + (theirClear ? QStringLiteral(" consent") : QString());
        const bool killable = end == End::KillInAccountCall;
        if (killable && held(kSignInRoute, command))
            return;
        const QJsonObject result = killable ? lastAnswer : askThrough(kSignInRoute, command);
        note(QStringLiteral("signin answered ") + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        signedIn(account, result);
        const QJsonObject seen = ask(QStringLiteral("observe"));
        step(QStringLiteral("sign in as ") + who(account), seen);
        keptOnceAnswered(seen);
    }

    void signUp(const QString &email, End end) {
        if (!signInOffered(QStringLiteral("sign up as ") + email))
            return;
        reached = true;
        const QJsonObject requested = ask(QStringLiteral("signup-request ") + email);
        step(QStringLiteral("sign-up code asked for ") + email, requested);
        const QString code = server.accounts().lastCode(email).value_or(QString());
        if (code.isEmpty())
            return;
        const QString command = QStringLiteral("signup-finish %1 %2").arg(code, password);
        const bool killable = end == End::KillInAccountCall;
        if (killable && held(kSignUpRoute, command))
            return;
        QJsonObject result = killable ? lastAnswer : askThrough(kSignUpRoute, command);
        const QString created = server.accounts().ownerOfEmail(email).value_or(QString());
        if (!created.isEmpty())
            emails.insert(created, email);
        result.insert(QStringLiteral("notice"), requested.value(QStringLiteral("notice")));
        signedIn(created, result);
        const QJsonObject seen = ask(QStringLiteral("observe"));
        step(QStringLiteral("sign up as ") + email, seen);
        keptOnceAnswered(seen);
    }

    void changePassword(End end) {
        const QJsonObject requested = ask(QStringLiteral("reset-request"));
        step(QStringLiteral("password change asked"), requested);
        const QString email = requested.value(QStringLiteral("pinned")).toString();
        // A password change refused (the account cannot be read) is the change's own answer.
        reached = requested.value(QStringLiteral("error")).toString() != QLatin1String("not signed in");
        if (!requested.value(QStringLiteral("error")).toString().isEmpty() || email.isEmpty())
            return;
        const QString code = server.accounts().lastCode(email).value_or(QString());
        const QString command = QStringLiteral("reset-finish %1 %2").arg(code, password);
        if (end == End::KillInAccountCall && held(kResetRoute, command))
            return;
        if (end != End::KillInAccountCall)
            askThrough(kResetRoute, command);
        step(QStringLiteral("password changed"), ask(QStringLiteral("observe")));
    }

    void signOut(bool clear, End end, const char *what = "sign out") {
        if (believed.isEmpty()) {
            // Nobody is signed in: no page offers a sign-out.
            note(QString::fromLatin1(what) + QStringLiteral(" (not offered: nobody is signed in)"));
            return;
        }
        reached = true;
        const QString mode = clear ? QStringLiteral("clear") : QStringLiteral("keep");
        if (end == End::KillInAccountCall) {
            const QString before = believed;
            if (held(kSignOutRoute, QStringLiteral("signout ") + mode)) {
                believed = before;
                signOutConfirmed(clear, {}, true);
                return;
            }
            // No call reached the account: it answered as below.
            signOutConfirmed(clear, lastAnswer, false);
            step(QString::fromLatin1(what), ask(QStringLiteral("observe")));
            return;
        }
        if (end == End::KillWhileSignOutWaits && reachable && !believed.isEmpty()) {
            // A sync cycle is running when the person signs out: the sign-out, once kept, waits
            // for it, and the program is killed there.
            server.hold(StandInSync::kPullRoute);
            server.hold(StandInSync::kPushRoute);
            const bool syncing = ask(QStringLiteral("sync-begin")).value(QStringLiteral("syncing")).toBool();
            const auto heldSync = [&] { return server.heldCount(StandInSync::kPullRoute) + server.heldCount(StandInSync::kPushRoute); };
            if (syncing && waitFor([&] { return heldSync() > 0; })) {
                send(QStringLiteral("signout-begin ") + mode);
                answer();
                const bool kept = waitFor([&] { return pendingSignOutOnDisk(); });
                EXPECT_TRUE(kept) << "the confirmed sign-out was not kept";
                note(QString::fromLatin1(what) + QStringLiteral(" (killed while it waits for the sync)"));
                kill();
                server.dropHeld(StandInSync::kPullRoute);
                server.dropHeld(StandInSync::kPushRoute);
                signOutConfirmed(clear, {}, true);
                return;
            }
            server.release(StandInSync::kPullRoute);
            server.release(StandInSync::kPushRoute);
        }
        const QJsonObject result = askThrough(kSignOutRoute, QStringLiteral("signout ") + mode);
        note(QStringLiteral("signout answered ") + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        signOutConfirmed(clear, result, false);
        step(QString::fromLatin1(what), ask(QStringLiteral("observe")));
    }

    // As ask(); while the keyring is to ask for its password, it starts asking once the command's
    // account call arrives, and the person answers it late: after the limit of a read and of the
    // write that follows it, so that only a write that waits for the answer keeps what it writes.
    QJsonObject askThrough(const QString &route, const QString &command) {
        if (!askOnCall)
            return ask(command);
        server.hold(route);
        send(command);
        waitFor([&] {
            pump();
            return server.heldCount(route) > 0 || !answers.empty() || process->state() == QProcess::NotRunning;
        });
        if (server.heldCount(route) > 0) {
            askOnCall = false;
            stopKeyring();
            lateAnswer.start(answerLate);
            note(QStringLiteral("the keyring asks for its password"));
        }
        server.release(route);
        return answer();
    }

    // Sends `command` with the account route held, and kills the program while it waits for the
    // answer; false (with its answer in lastAnswer) when the command made no such call.
    bool held(const QString &route, const QString &command) {
        server.hold(route);
        send(command);
        waitFor([&] {
            pump();
            return server.heldCount(route) > 0 || !answers.empty() || process->state() == QProcess::NotRunning;
        });
        if (server.heldCount(route) == 0) {
            server.release(route);
            lastAnswer = answer();
            return false;
        }
        note(command.section(u' ', 0, 0) + QStringLiteral(" (killed during its account call)"));
        kill();
        server.dropHeld(route);
        return true;
    }

    // Only a committed box counts: where the file system has no unnamed temporary files, a box
    // being written sits beside it under a name of its own, and is lost with a kill.
    bool pendingSignOutOnDisk() {
        QDirIterator files(dataRoot(), {QStringLiteral("*.json")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            if (file.readAll().contains(PendingSignOut::kKey.toUtf8()))
                return true;
        }
        return false;
    }

    // A signs in, makes work (synced, then some not yet), and closes: the copy of the data
    // folder is taken here.
    void aSignsInWithWork() {
        start(Reach::Reachable);
        signIn(a);
        makeWork(QStringLiteral("ada-synced"), QStringLiteral("ADS"));
        step(QStringLiteral("sync"), ask(QStringLiteral("sync")));
        makeWork(QStringLiteral("ada-local"), QStringLiteral("ADL"));
        close();
        copyTree(dataRoot(), device.filePath(QStringLiteral("copy")));
        copied = onDevice;
    }

    void reachPending(Pending pending, Action action) {
        switch (pending) {
        case Pending::None:
            // Before a sign-in, nothing pending is a sign-out that finished: the sign-in page is
            // offered to nobody signed in.
            if (action == Action::SignInA || action == Action::SignInB || action == Action::SignUpA || action == Action::SignUpB) {
                start(Reach::Reachable);
                signOut(false, End::Close);
                close();
            }
            return;
        case Pending::RevocationOwed:
            start(Reach::Unreachable);
            signOut(false, End::Close);
            close();
            // The account, in reach again, refuses sign-outs for now (503): the owed one is tried
            // in this start, and not again in front of every account call that follows.
            server.failWithStatus(kSignOutRoute, 503);
            signOutRefused = true;
            start(Reach::Reachable);
            for (int i = 0; i < 4; ++i)
                step(QStringLiteral("a sign-up code asked for"), ask(QStringLiteral("signup-request nobody.%1@example.com").arg(i)));
            close();
            server.clearFailure(kSignOutRoute);
            signOutRefused = false;
            return;
        case Pending::SignOutPending:
            start(Reach::Reachable);
            setKeyring(Keyring::Locked);
            signOut(false, End::Close);
            close();
            setKeyring(Keyring::Unlocked);
            return;
        case Pending::ClearPending:
        case Pending::ClearSetAside:
            start(Reach::Reachable);
            signOut(true, End::KillWhileSignOutWaits);
            blockClear();
            start(Reach::Reachable); // the clear fails, and the person is told
            close();
            if (pending == Pending::ClearSetAside) {
                start(Reach::Reachable); // fails again; new work is made meanwhile
                makeWork(QStringLiteral("new-work"), QStringLiteral("NEW"));
                close();
                start(Reach::Reachable); // the clear is set aside
                close();
            }
            return;
        }
    }

    void act(const Scenario &s) {
        // "Sign out on this device" is offered when the start could not read the account: its
        // keyring is in its state from the start on. Elsewhere the keyring stops (or starts asking)
        // after the start read it.
        const bool fromTheStart = s.action == Action::SignOutHere;
        const bool slow = s.keyring == Keyring::Stopped || s.keyring == Keyring::Asking;
        // Only someone signed in can sign out or change the password: when nobody is, the other
        // person signs in first, in a start of its own.
        const bool needsSomeone = s.action == Action::SignOutKeep || s.action == Action::SignOutClear ||
                                  s.action == Action::SignOutHere || s.action == Action::PasswordChange;
        if (needsSomeone && believed.isEmpty()) {
            // Over data whose clear is unfinished, the person who asked for the clear: the one
            // who may always sign in again. Anyone else needs consent the walks never give.
            const bool clearUnfinished = s.pending == Pending::ClearPending || s.pending == Pending::ClearSetAside;
            start(Reach::Reachable);
            signIn(clearUnfinished ? a : b);
            close();
        }
        setKeyring(s.keyring);
        if (fromTheStart && slow) {
            stopKeyring();
            if (s.keyring == Keyring::Asking)
                lateAnswer.start(answerLate);
        }
        start(s.reach);
        if (!fromTheStart && s.keyring == Keyring::Stopped)
            stopKeyring();
        // The keyring asks for its password when the action's session is written or removed,
        // right after the action's account call.
        askOnCall = !fromTheStart && s.keyring == Keyring::Asking;
        keyringAsking = s.keyring == Keyring::Asking;
        reached = s.action == Action::Restart;
        const int stepsBefore = int(trail.size());
        switch (s.action) {
        case Action::SignInA:
            signIn(a, s.end);
            break;
        case Action::SignInB:
            signIn(b, s.end);
            break;
        case Action::SignUpA:
            signUp(QStringLiteral("ada.new@example.com"), s.end);
            break;
        case Action::SignUpB:
            signUp(QStringLiteral("bo.new@example.com"), s.end);
            break;
        case Action::SignOutKeep:
            signOut(false, s.end);
            break;
        case Action::SignOutClear:
            signOut(true, s.end, "sign out and clear");
            break;
        case Action::SignOutHere:
            // The account page's "Sign out on this device": the same sign-out, keeping the data.
            signOut(false, s.end, "sign out on this device");
            break;
        case Action::PasswordChange:
            changePassword(s.end);
            break;
        case Action::Restart:
            break;
        }
        if (!reached)
            violation(QStringLiteral("the walk's action was never performed: %1")
                          .arg(trail.size() > stepsBefore ? trail.last() : QStringLiteral("nothing was asked")));
        if (running()) {
            if (s.end == End::Close) {
                close();
            } else {
                step(QStringLiteral("before the kill"), ask(QStringLiteral("observe")));
                endOfReachingStart();
                kill();
            }
        }
        lateAnswer.stop();
        askOnCall = false;
        keyringAsking = false;
        setKeyring(Keyring::Unlocked);
    }

    void folderEvent(Folder folder) {
        switch (folder) {
        case Folder::Present:
            return;
        case Folder::Deleted:
            note(QStringLiteral("data folder deleted"));
            deleteDataFolder();
            onDevice.clear();
            return;
        case Folder::DeletedNoteUnreadable: {
            // The note of the sign-outs made here is beyond the data folder's reach, but not
            // beyond a disk's fault: it is there and cannot be read.
            note(QStringLiteral("data folder deleted, and the note of the sign-outs made here is unreadable"));
            deleteDataFolder();
            onDevice.clear();
            QDirIterator notes(device.filePath(QStringLiteral("config")), {SignedOutHere::kFileName}, QDir::Files,
                               QDirIterator::Subdirectories);
            // Only where there is a note: without one, nobody signed out here to be kept out.
            while (notes.hasNext()) {
                QFile file(notes.next());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write("{\"signedOut\": [{\"user");
                noteUnreadable = true;
            }
            return;
        }
        case Folder::CopyPutBack:
            note(QStringLiteral("copy of the data folder put back"));
            deleteDataFolder();
            copyTree(device.filePath(QStringLiteral("copy")), dataRoot());
            onDevice = copied;
            // Put back by the person at the desk: theirs to hand on, once the page says whose.
            for (const QString &id : std::as_const(copied)) {
                work[id].clearAsked = false;
                work[id].named = true;
            }
            return;
        }
    }

    void recover() {
        unblockClear();
        setKeyring(Keyring::Unlocked);
        start(Reach::Reachable);
        close();
        start(Reach::Reachable);
        signIn(b);
        step(QStringLiteral("sync"), ask(QStringLiteral("sync")));
        close();
    }

    struct Work {
        QString owner;
        bool clearAsked = false;
        // From a copy of the data folder put back.
        bool named = false;
    };

    const QString password = QStringLiteral("correct-horse-battery-9");
    StandInServer server;
    QTemporaryDir device;
    QString a;
    QString b;
    QHash<QString, QString> emails;
    // Refresh tokens made without this device, and their accounts.
    QHash<QString, QString> elsewhere;
    std::unique_ptr<QProcess> process;
    QString dataFolder;
    QString blocked;
    bool mounted = false;
    bool keyringLocked = false;
    bool keyringStopped = false;
    bool reachable = true;
    bool keyringReadAtStart = true;
    bool keyringAsking = false;
    // The keyring starts asking for its password at the next account call (askThrough).
    bool askOnCall = false;
    QTimer lateAnswer;
    static constexpr auto answerLate = 2 * KeychainCredentialStore::kAnswerLimit + std::chrono::milliseconds(1000);
    // Each step's observations go into the walk's account, and the device's folders and logs stay.
    const bool tracing = qEnvironmentVariableIsSet("TOVRIN_ACCOUNT_WALK_TRACE");

    QString believed;
    std::set<QString> signedOut;
    // Everyone who ever signed out here (signedOut forgets those who signed in again).
    std::set<QString> signedOutEver;
    // Who asked for the clear that is still unfinished, and who signed out last.
    QString clearAskedBy;
    QString signedOutLast;
    // Sessions this device let go of (signed out, or replaced by a sign-in).
    int letGo = 0;
    int signOutsAtStart = 0;
    // The account answers sign-outs with 503 in this start.
    bool signOutRefused = false;
    // The note of the sign-outs made here was made unreadable, and nobody signed in since.
    bool noteUnreadable = false;
    // The walk's action was performed (its command reached the program).
    bool reached = false;
    QString notReached;
    // What the program printed besides its answers, all of it.
    QByteArray printed;
    // Well below the minutes a call takes that D-Bus gives up on, and above a read's limit.
    static constexpr qint64 kToldWithinMs = KeychainCredentialStore::kBusGivesUpMs;
    std::set<QString> noticed;
    QHash<QString, Work> work;
    QSet<QString> onDevice;
    QSet<QString> copied;
    QSet<QString> tokens;
    // Work seen in an account ("account/id").
    QSet<QString> arrived;
    QJsonObject lastSeen;
    QJsonObject lastAnswer;
    std::deque<QJsonObject> answers;
    // When each step of the trail was noted, from the walk's start (traced walks).
    QElapsedTimer clock;
    QList<qint64> trailTimes;
    // The running start's last log lines.
    QByteArray logged;
    QStringList trail;
    QStringList violations;
};

TEST_P(AccountStateMachine, KeepsTheAccountsRules) {
    const Scenario s = GetParam();
    ASSERT_NO_FATAL_FAILURE(aSignsInWithWork());
    ASSERT_NO_FATAL_FAILURE(reachPending(s.pending, s.action));
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(act(s));
    ASSERT_NO_FATAL_FAILURE(folderEvent(s.folder));
    ASSERT_NO_FATAL_FAILURE(recover());
    if (tracing && violations.isEmpty())
        std::printf("the walk:\n%s", qPrintable(walked()));
    EXPECT_TRUE(violations.isEmpty()) << violations.join(QLatin1Char('\n')).toStdString() << "\nthe walk:\n"
                                      << walked().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Walks, AccountStateMachine, ::testing::ValuesIn(suiteCover()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return nameOf(info.param); });
INSTANTIATE_TEST_SUITE_P(DISABLED_UntilMended, AccountStateMachine, ::testing::ValuesIn(waitingCover()),
                         [](const ::testing::TestParamInfo<Scenario> &info) { return nameOf(info.param); });

// One start of the program for the walks above; it runs only when a walk starts it.
TEST(AccountWalkDevice, DISABLED_OneStart) {
    if (qEnvironmentVariableIsEmpty("TOVRIN_WALK_DEVICE"))
        GTEST_SKIP() << "started by the walks only";
    Device().run();
}

} // namespace
} // namespace tovrin::test::walk
