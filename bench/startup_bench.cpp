// Start-up time of the real program with an empty profile: from process start to the first
// frame of the start-up screen (the first boot line is printed right after that frame) and to
// the application root (the "handing off" line).
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

namespace {

QString runnerPath() {
    return QStringLiteral(TOVRIN_RUNNER_PATH);
}

struct Times {
    double firstFrameMs = -1;
    double rootViewMs = -1;
};

Times startOnce() {
    QTemporaryDir profile;
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (const char *var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        env.insert(QString::fromLatin1(var), profile.path() + QLatin1Char('/') + QString::fromLatin1(var));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);

    Times times;
    QElapsedTimer clock;
    clock.start();
    process.start(runnerPath(), {});
    QByteArray out;
    while (times.rootViewMs < 0 && process.state() != QProcess::NotRunning && clock.elapsed() < 30000) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
        if (times.firstFrameMs < 0 && out.contains("tovrin boot: system chrome"))
            times.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
        if (out.contains("tovrin boot: handing off to"))
            times.rootViewMs = double(clock.nsecsElapsed()) / 1e6;
    }
    process.kill();
    process.waitForFinished();
    return times;
}

void BM_StartupToFirstFrame(benchmark::State &state) {
    for (auto _ : state) {
        const Times t = startOnce();
        if (t.firstFrameMs < 0) {
            state.SkipWithError("the start-up screen never drew");
            break;
        }
        state.SetIterationTime(t.firstFrameMs / 1000.0);
    }
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartupToRootView(benchmark::State &state) {
    for (auto _ : state) {
        const Times t = startOnce();
        if (t.rootViewMs < 0) {
            state.SkipWithError("the application root never showed");
            break;
        }
        state.SetIterationTime(t.rootViewMs / 1000.0);
    }
}
BENCHMARK(BM_StartupToRootView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
