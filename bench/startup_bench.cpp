// Start-up of the real program (the runner and the application library), offscreen: from process
// start to the first frame of the start-up screen and to Home's first frame, on an empty profile
// and a populated one (populated_profile.h), beside a bare Qt Quick Controls window (bare_window:
// one ApplicationWindow with a Label) started the same way in the same run. Both programs mark
// their first frames (and the program the points of its start) when TOVRIN_STARTUP_PROBE is set. Each Home iteration also starts the
// bare window, so the ratio holds even while the machine's load changes.
#include "bench_main.h"
#include "populated_profile.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <optional>

namespace {

const QString kProgram = QStringLiteral(TOVRIN_RUNNER_PATH);
const QString kBareWindow = QStringLiteral(TOVRIN_BARE_WINDOW_PATH);
const QString kStartupScreen = QStringLiteral("start-up screen frame");
const QString kRoot = QStringLiteral("root frame");
const QString kRootCreated = QStringLiteral("root created");
const QString kWorkDone = QStringLiteral("first-frame work done");
const QString kWindow = QStringLiteral("window frame");

qint64 monotonicMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A profile of its own: the home, data, config, cache and runtime folders inside a temporary folder.
class ProfileFolder {
public:
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TOVRIN_STARTUP_PROBE"), QStringLiteral("1"));
        // No server: the program runs signed out, as for a local profile.
        env.insert(QStringLiteral("TOVRIN_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
        for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QString::fromLatin1(var), m_dir.path() + QLatin1Char('/') + QString::fromLatin1(var));
        return env;
    }

    QString find(const QString &fileName) const {
        QDirIterator files(m_dir.path(), {fileName}, QDir::Files, QDirIterator::Subdirectories);
        return files.hasNext() ? files.next() : QString();
    }

private:
    QTemporaryDir m_dir;
};

struct Start {
    // Milliseconds from process start to each point of its start the program marked, by name.
    QHash<QString, double> at;
    // The location the root showed first ("/" is Home).
    QString rootLocation;
    double idleRssMb = -1;
};

double residentMb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Starts `program` with the profile's environment and reads its start-up marks until the one
// named `until`; with `idleMs` set, waits that long more and reads the resident memory.
Start startOnce(const QString &program, const ProfileFolder &profile, const QString &until,
                std::optional<int> idleMs = std::nullopt) {
    QProcess process;
    process.setProcessEnvironment(profile.environment());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    Start start;
    const qint64 spawnedAt = monotonicMicros();
    process.start(program, {});
    QByteArray pending;
    QElapsedTimer clock;
    clock.start();
    while (!start.at.contains(until) && process.state() != QProcess::NotRunning && clock.elapsed() < 30'000) {
        process.waitForReadyRead(20);
        pending += process.readAllStandardOutput();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            // "tovrin start-up: <event> at <µs> us"
            static const QString prefix = QStringLiteral("tovrin start-up: ");
            const qsizetype at = line.lastIndexOf(QStringLiteral(" at "));
            if (!line.startsWith(prefix) || at < 0)
                continue;
            QString name = line.mid(prefix.size(), at - prefix.size());
            const qint64 micros = line.mid(at + 4).section(QLatin1Char(' '), 0, 0).toLongLong();
            if (name.startsWith(kRoot + QLatin1Char(' '))) {
                start.rootLocation = name.mid(kRoot.size() + 1);
                name = kRoot;
            }
            start.at.insert(name, double(micros - spawnedAt) / 1000.0);
        }
    }
    if (idleMs && start.at.contains(until)) {
        QThread::msleep(*idleMs);
        start.idleRssMb = residentMb(process.processId());
    }
    process.kill();
    process.waitForFinished();
    return start;
}

// The program's own files made by a first start, then onboarding marked done so that every start
// opens on Home; a populated profile gets its data in the database the program made.
std::unique_ptr<ProfileFolder> preparedProfile(bool populated) {
    auto profile = std::make_unique<ProfileFolder>();
    startOnce(kProgram, *profile, kWorkDone);
    const QString prefsPath = profile->find(QStringLiteral("tovrin_prefs_v1.json"));
    QFile prefs(prefsPath);
    if (prefsPath.isEmpty() || !prefs.open(QIODevice::ReadOnly))
        return nullptr;
    QJsonObject box = QJsonDocument::fromJson(prefs.readAll()).object();
    prefs.close();
    box.insert(QStringLiteral("tovrin.onboarding.complete"), true);
    if (!prefs.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    prefs.write(QJsonDocument(box).toJson(QJsonDocument::Compact));
    prefs.close();
    if (populated) {
        const QString databasePath = profile->find(QStringLiteral("tovrin.sqlite"));
        if (databasePath.isEmpty())
            return nullptr;
        tovrin::bench::fillProfile(*tovrin::bench::openProfileDatabase(databasePath));
    }
    return profile;
}

void BM_BareWindowFirstFrame(benchmark::State &state) {
    ProfileFolder profile;
    double rss = 0;
    for (auto _ : state) {
        const Start s = startOnce(kBareWindow, profile, kWindow, 1000);
        if (!s.at.contains(kWindow)) {
            state.SkipWithError("the bare window never drew");
            return;
        }
        rss += s.idleRssMb;
        state.SetIterationTime(s.at.value(kWindow) / 1000.0);
    }
    state.counters["idle_rss_MB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BareWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Home's first frame; each iteration also starts the bare window, for the ratio.
void homeFirstFrame(benchmark::State &state, bool populated) {
    const auto profile = preparedProfile(populated);
    if (!profile) {
        state.SkipWithError("the profile could not be prepared");
        return;
    }
    ProfileFolder bareProfile;
    double home = 0, bare = 0, startupScreen = 0, rootPhase = 0, rss = 0;
    for (auto _ : state) {
        const Start b = startOnce(kBareWindow, bareProfile, kWindow);
        // The memory once the first-frame work is done and the program has idled a moment.
        const Start s = startOnce(kProgram, *profile, kWorkDone, 2000);
        if (!s.at.contains(kRoot) || s.rootLocation != QLatin1String("/") || !b.at.contains(kWindow)) {
            state.SkipWithError("Home never drew");
            return;
        }
        home += s.at.value(kRoot);
        bare += b.at.value(kWindow);
        startupScreen += s.at.value(kStartupScreen);
        // The application root's own part: from its creation (after the initialiser) to Home's frame.
        rootPhase += s.at.value(kRoot) - s.at.value(kRootCreated);
        rss += s.idleRssMb;
        state.SetIterationTime(s.at.value(kRoot) / 1000.0);
    }
    state.counters["bare_window_ms"] = benchmark::Counter(bare, benchmark::Counter::kAvgIterations);
    state.counters["startup_screen_ms"] = benchmark::Counter(startupScreen, benchmark::Counter::kAvgIterations);
    state.counters["root_phase_ms"] = benchmark::Counter(rootPhase, benchmark::Counter::kAvgIterations);
    state.counters["x_bare_window"] = home / bare;
    state.counters["idle_rss_MB"] = benchmark::Counter(rss, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(homeFirstFrame, EmptyProfile, false)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK_CAPTURE(homeFirstFrame, PopulatedProfile, true)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// A new user's first start (a fresh profile each time, opening on onboarding).
void BM_FirstStartToRootFrame(benchmark::State &state) {
    for (auto _ : state) {
        ProfileFolder profile;
        const Start s = startOnce(kProgram, profile, kRoot);
        if (!s.at.contains(kRoot)) {
            state.SkipWithError("the application root never drew");
            return;
        }
        state.SetIterationTime(s.at.value(kRoot) / 1000.0);
    }
}
BENCHMARK(BM_FirstStartToRootFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
