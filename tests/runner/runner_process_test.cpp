// Starts the built runner next to the probe library (tests/runner/probe_app.cpp), which prints
// what the runner hands it: "started <json>" at start and "received <json>" for a later start.
#include "support/patience.h"
#include "support/temp_app_data.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

#include <csignal>

namespace {

// The library is looked up beside the program, so this folder decides that the runner loads the
// probe and not the real application.
const QString kProbeRunner = QStringLiteral(TOVRIN_PROBE_DIR "/tovrin");

// Builds the line a probe is expected to print, with the same compact JSON. The arguments "a" and
// "two words" after "received" give received ["a","two words"], so where one argument ends and the
// next begins is compared too.
QString reportLine(const char *what, const QStringList &arguments) {
    return QString::fromLatin1(what) + QLatin1Char(' ') +
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
}

class RunnerProcessTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so no lock or socket left by one test is met
    // by the next.
    tovrin::test::TempAppData appData;

    // Returns without waiting for the process to start; a failed start shows up when its output or
    // its end is awaited. A QProcess that is destroyed while its program runs kills it, so a test
    // that stops early leaves no instance behind.
    std::unique_ptr<QProcess> launch(const QStringList &arguments, const QString &program = kProbeRunner) {
        auto process = std::make_unique<QProcess>();
        process->setProgram(program);
        process->setArguments(arguments);
        process->start();
        return process;
    }

    // The next line of standard output that starts with `prefix`, or empty when none came.
    static QString nextLine(QProcess &process, const QString &prefix, int timeoutMs = tovrin::test::kHangLimitMs) {
        // One deadline for the whole search, so a process that keeps printing other lines cannot
        // stretch the wait.
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Lines already buffered are read before the deadline is looked at, so a time-out of 0
            // still finds what has arrived. Lines with another prefix are consumed and lost:
            // callers have to ask in the order in which the probe prints.
            while (process.canReadLine()) {
                const QString line = QString::fromUtf8(process.readLine()).trimmed();
                if (line.startsWith(prefix))
                    return line;
            }
            // Also ends the search when the process has finished, as no more output can come then.
            if (deadline.hasExpired() || !process.waitForReadyRead(int(deadline.remainingTime())))
                return {};
        }
    }

    // Waits for the probe's "started" line, so a process launched afterwards meets an instance
    // that is already running. The check is an EXPECT because GoogleTest's fatal assertions need a
    // function that returns nothing.
    std::unique_ptr<QProcess> launchFirst(const QStringList &arguments) {
        auto first = launch(arguments);
        EXPECT_EQ(nextLine(*first, QStringLiteral("started")), reportLine("started", arguments))
            << first->readAllStandardError().toStdString();
        return first;
    }

    static void expectCleanExit(QProcess &process, int timeoutMs = tovrin::test::kHangLimitMs) {
        // A fatal failure leaves this helper and not the calling test. It comes first because the
        // exit status and code mean nothing while the process runs.
        ASSERT_TRUE(process.waitForFinished(timeoutMs)) << "still running";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
};

} // namespace

TEST_F(RunnerProcessTest, SecondStartHandsItsLinkToTheRunningInstanceAndEnds) {
    auto first = launchFirst({QStringLiteral("tovrin://invite/first-Ünïcödé")});

    const QStringList link{QStringLiteral("tovrin://invite/Zoë-日本-😀"), QStringLiteral("two words")};
    auto second = launch(link);
    expectCleanExit(*second);
    // The second process has ended, so nothing more can arrive and a time-out of 0 is enough. The
    // empty result means no "started" line was printed.
    EXPECT_EQ(nextLine(*second, QStringLiteral("started"), 0), QString()) << "it never loaded the library";

    EXPECT_EQ(nextLine(*first, QStringLiteral("received")), reportLine("received", link));
    first->kill();
    first->waitForFinished();
}

TEST_F(RunnerProcessTest, WindowIsTovrinAt1280By720AndClosingItEndsWithZero) {
    auto first = launchFirst({});
    EXPECT_EQ(nextLine(*first, QStringLiteral("window")), QStringLiteral("window \"Tovrin\" 1280x720"));
    // The argument is forwarded to the first instance, whose probe closes the window on receiving
    // it. Two processes therefore have to end: this one after handing over, the first one after
    // its window has closed.
    auto closer = launch({QStringLiteral("probe:close")});
    expectCleanExit(*closer);
    expectCleanExit(*first);
}

// The desktop session ending (SIGTERM) or Ctrl+C (SIGINT) closes the window through its close
// event, which the application may hold while it stores what is typed; the program then ends
// normally, deleting the application first.
TEST_F(RunnerProcessTest, TerminationClosesTheWindowAsItsCloseButtonDoesAndEndsWithZero) {
    struct Case {
        const char *name;
        QStringList arguments;
        bool interrupt;
        // The lines expected from the probe, in order. When it holds the first close, it prints
        // "close held" and closes the window again from its event loop, which gives the plain
        // "close".
        QStringList closes;
    };
    const Case cases[] = {
        {"terminated", {}, false, {QStringLiteral("close")}},
        {"interrupted", {}, true, {QStringLiteral("close")}},
        {"terminated while the application holds the close", {QStringLiteral("probe:hold-close")}, false,
         {QStringLiteral("close held"), QStringLiteral("close")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto process = launchFirst(c.arguments);
        ASSERT_EQ(nextLine(*process, QStringLiteral("window")), QStringLiteral("window \"Tovrin\" 1280x720"));
        // On Unix, QProcess::terminate sends SIGTERM. QProcess has no call for SIGINT, so that one
        // goes straight to the process id.
        if (c.interrupt)
            ::kill(pid_t(process->processId()), SIGINT);
        else
            process->terminate();
        for (const QString &close : c.closes)
            EXPECT_EQ(nextLine(*process, QStringLiteral("close")), close);
        // Printed by the probe's destructor, which shows that the runner deleted the application
        // object before the process ended.
        EXPECT_EQ(nextLine(*process, QStringLiteral("ended")), QStringLiteral("ended"));
        expectCleanExit(*process);
    }
}

TEST_F(RunnerProcessTest, LockLeftByAKilledInstanceDoesNotBlockTheNextStart) {
    auto crashed = launchFirst({});
    // A killed process gets no chance to tidy up. The two checks below make sure that the lock and
    // the socket really were left behind, as the test would prove nothing without them.
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished());
    const QString folder = appData.root() + QStringLiteral("/runtime/tovrin");
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/instance.lock")));
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/instance.sock")));

    // The "started" line shows that this process took over as the instance. The later start then
    // shows that it also listens, in spite of the old socket file.
    auto next = launchFirst({QStringLiteral("tovrin://github/connected")});
    auto later = launch({QStringLiteral("tovrin://github/failed")});
    expectCleanExit(*later);
    EXPECT_EQ(nextLine(*next, QStringLiteral("received")),
              reportLine("received", {QStringLiteral("tovrin://github/failed")}));
    next->kill();
    next->waitForFinished();
}

TEST_F(RunnerProcessTest, ApplicationThatCannotStartEndsWithOneAndSaysWhy) {
    struct Case {
        const char *name;
        // Holds three cases: no value leaves the library out, bytes are written as the library
        // file, and an empty array keeps the probe's own folder with its working library.
        std::optional<QByteArray> library; // none: no library file at all
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {"missing library", std::nullopt, {}, "tovrin: could not load the application library: "},
        {"not a library", QByteArray("not an ELF file"), {}, "tovrin: could not load the application library: "},
        {"library refuses to start", QByteArray(), {QStringLiteral("probe:refuse")},
         "tovrin: the application did not start"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir install;
        QString program = kProbeRunner;
        // The runner is copied for the first two cases, because it looks for data/libapp.so beside
        // itself and the folder of the probe must stay as it is. An empty array skips this block
        // and runs the probe runner in place.
        if (!c.library || !c.library->isEmpty()) {
            program = install.path() + QStringLiteral("/tovrin");
            ASSERT_TRUE(QFile::copy(kProbeRunner, program));
            ASSERT_TRUE(QDir(install.path()).mkpath(QStringLiteral("data")));
            if (c.library) {
                QFile file(install.path() + QStringLiteral("/data/libapp.so"));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                // The file is closed at the end of this block, so its bytes are on disk before the
                // runner starts.
                file.write(*c.library);
            }
        }
        auto process = launch(c.arguments, program);
        ASSERT_TRUE(process->waitForFinished(10000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 1);
        // Searched for as a part of the output, since the message about loading ends in a colon
        // and the reason follows it.
        EXPECT_TRUE(process->readAllStandardError().contains(c.message));
    }
}
