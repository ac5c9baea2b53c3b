/*
 * Measures packing 100 files into one archive, and how long the event loop is blocked meanwhile.
 * The fixture writes the files to a temporary folder when the benchmark is first entered and then
 * stays in a global. While the zip call is awaited, a timer on the same thread ticks, and the gaps
 * between its ticks become the counters. `main` drops the fixture before the application object
 * goes.
 */
#include "bench_main.h"
#include "features/tasks/data/attachment_file_store.h"
#include "support/coro.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace tovrin;

namespace {

// 100 attachments of 1 MiB of random bytes (as incompressible as photos and PDFs). Targets:
// the whole archive in at most 3 s, and the UI thread never held up for more than 16 ms.
struct ZipFixture {
    static constexpr int kFiles = 100;
    static constexpr qint64 kBytes = 1 << 20;

    ZipFixture() {
        const QString app = dir.filePath(QStringLiteral("app"));
        exports = dir.filePath(QStringLiteral("exports"));
        QDir().mkpath(exports);
        QByteArray content(kBytes, Qt::Uninitialized);
        for (int i = 0; i < kFiles; ++i) {
            // kBytes / 4 = 262,144 values of four bytes fill the uninitialised buffer exactly, so
            // kBytes has to stay a multiple of 4.
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()), kBytes / 4);
            // File 37 becomes attachments/task-7/file-37.png on disk and TVK-7-abc-photo-37.png in
            // the entry list, so the files spread over ten folders.
            const QString relative = QStringLiteral("attachments/task-%1/file-%2.png").arg(i % 10).arg(i);
            QDir().mkpath(QFileInfo(app + u'/' + relative).absolutePath());
            QFile file(app + u'/' + relative);
            file.open(QIODevice::WriteOnly);
            file.write(content);
            entries.append({QStringLiteral("TVK-%1-abc-photo-%2.png").arg(i % 10).arg(i), relative});
        }
        // `app` is local to the constructor and so is captured by copy, while `exports` is a
        // member read through `this`.
        store = std::make_unique<AttachmentFileStore>([app]() -> QCoro::Task<QString> { co_return QString(app); },
                                                      [this] { return exports; });
    }

    QTemporaryDir dir;
    QString exports;
    QList<ZipFileEntry> entries;
    std::unique_ptr<AttachmentFileStore> store;
};

std::unique_ptr<ZipFixture> g_fixture;

void BM_ZipHundredAttachmentsOfOneMiB(benchmark::State &state) {
    if (!g_fixture)
        g_fixture = std::make_unique<ZipFixture>();
    qint64 worstGapMs = 0;
    int gapsOver16Ms = 0;
    int progressCalls = 0;
    for (auto _ : state) {
        // A 1 ms ticker on the UI thread: the longest gap between two ticks is the longest time
        // the event loop was held up while the archive was written.
        QElapsedTimer sinceTick;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // restart() returns the time since the last tick and starts anew. Ticks at 1, 2 and 22
            // ms give gaps of 1, 1 and 20 ms: the worst becomes 20 and one gap is counted. A gap
            // of exactly 16 ms is not.
            const qint64 gap = sinceTick.restart();
            worstGapMs = std::max(worstGapMs, gap);
            gapsOver16Ms += gap > 16 ? 1 : 0;
        });
        // Started before the ticker, as the first tick already calls restart(), which needs a
        // running timer.
        sinceTick.start();
        ticker.start();
        const ZipResult result = test::await(g_fixture->store->zip(
            g_fixture->entries, QStringLiteral("bench-all-attachments.zip"), [&](int, int) { ++progressCalls; }));
        ticker.stop();
        // A hold-up at the very end has no later tick to close it, so the gap still open is read
        // here.
        worstGapMs = std::max(worstGapMs, sinceTick.elapsed());
        if (result.added != ZipFixture::kFiles)
            state.SkipWithError("not every file was packed");
    }
    state.counters["ui_worst_gap_ms"] = double(worstGapMs);
    state.counters["ui_gaps_over_16ms"] = double(gapsOver16Ms);
    state.counters["progress_per_run"] = double(progressCalls) / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * ZipFixture::kFiles * ZipFixture::kBytes);
}
BENCHMARK(BM_ZipHundredAttachmentsOfOneMiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    return runBenchmarks(argc, argv, [] { g_fixture.reset(); });
}
