#include "bench_main.h"
#include "features/scopes/domain/release_markdown.h"
#include "features/scopes/domain/release_note_usecases.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// A version with 2,000 entries over the 40 phases of five scopes, of all three kinds, some
// without a phase or a task key, with summaries that carry inline markers.
struct ReleaseInput {
    ReleaseInput() {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        for (int p = 0; p < 40; ++p)
            phases.append(ScopePhase({.id = QStringLiteral("phase-%1").arg(p), .scopeId = QStringLiteral("s"),
                                      .name = QStringLiteral("Phase %1").arg(p + 1), .createdAt = t, .updatedAt = t}));
        for (int i = 0; i < 2'000; ++i)
            notes.append(ReleaseNote(
                {.id = QStringLiteral("note-%1").arg(i), .versionId = QStringLiteral("v"),
                 .scopePhaseId = i % 17 == 0 ? std::optional<QString>() : std::optional(phases[i % 40].id()),
                 .kind = static_cast<ReleaseNoteKind>(i % 3),
                 .summary = QStringLiteral("Make **export** of `snake_case_%1` files _faster_ on a*b*c drives").arg(i),
                 .taskKey = i % 5 == 0 ? std::optional<QString>() : std::optional(QStringLiteral("TVK-%1-abc").arg(i)),
                 .sortOrder = i, .createdAt = t, .updatedAt = t}));
        version = ProjectVersion({.id = QStringLiteral("v"), .name = QStringLiteral("1.4.0"), .buildNumber = 12,
                                  .notes = QStringLiteral("A body with **bold** words.\n\n- and a bullet"),
                                  .releasedAt = t, .createdAt = t, .updatedAt = t});
    }

    QList<ScopePhase> phases;
    QList<ReleaseNote> notes;
    ProjectVersion version;
};

int renderedLength(const QString &markdown) {
    int length = 0;
    for (const MarkdownBlock &block : ReleaseMarkdownUsecases::parse(markdown))
        length += int(ReleaseMarkdownUsecases::toHtml(block.spans, QStringLiteral("#e7eaef")).size());
    return length;
}

// What the export and the preview do with a large version: the text, then its blocks as HTML.
void BM_ExportParseAndRender2000Entries(benchmark::State &state) {
    const ReleaseInput input;
    for (auto _ : state) {
        const QString markdown = ReleaseNoteUsecases::toMarkdown(input.notes, input.phases, input.version);
        benchmark::DoNotOptimize(renderedLength(markdown));
    }
}
BENCHMARK(BM_ExportParseAndRender2000Entries)->Unit(benchmark::kMillisecond);

// The preview alone, on the proposed body of the same entries.
void BM_ParseAndRenderProposedBody2000Entries(benchmark::State &state) {
    const ReleaseInput input;
    const QString body = ReleaseNoteUsecases::editableBody(input.notes, input.phases);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderedLength(body));
}
BENCHMARK(BM_ParseAndRenderProposedBody2000Entries)->Unit(benchmark::kMillisecond);

// Markers with no partner must not make the scan quadratic.
void BM_ParseAndRenderLineOf100000Asterisks(benchmark::State &state) {
    const QString line(100'000, u'*');
    for (auto _ : state)
        benchmark::DoNotOptimize(renderedLength(line));
}
BENCHMARK(BM_ParseAndRenderLineOf100000Asterisks)->Unit(benchmark::kMillisecond);

void BM_ParseAndRenderLineOf100000MixedMarkers(benchmark::State &state) {
    QString line;
    while (line.size() < 100'000)
        line += QStringLiteral("_a*`b**c_");
    for (auto _ : state)
        benchmark::DoNotOptimize(renderedLength(line));
}
BENCHMARK(BM_ParseAndRenderLineOf100000MixedMarkers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
