#include "features/scopes/domain/release_note_usecases.h"

#include <QUuid>

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// A project whose version gathers 2,000 done tasks over the phases of five scopes, beside as
// many tasks that do not ship in it, with a third of its work already listed.
struct DraftingInput {
    DraftingInput() {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        for (int s = 0; s < 5; ++s) {
            const QString scopeId = QStringLiteral("scope-%1").arg(s);
            scopes.append(ProjectScope({.id = scopeId, .projectId = QStringLiteral("p1"),
                                        .name = QStringLiteral("Scope %1").arg(s),
                                        .defaultVersionId = s % 2 ? version.id() : QStringLiteral("other"),
                                        .sortOrder = s, .createdAt = t, .updatedAt = t}));
            for (int p = 0; p < 8; ++p)
                phases.append(ScopePhase({.id = QStringLiteral("phase-%1-%2").arg(s).arg(p), .scopeId = scopeId,
                                          .name = QStringLiteral("Phase %1").arg(p + 1),
                                          .versionId = s % 2 ? std::optional<QString>() : std::optional(version.id()),
                                          .sortOrder = p, .createdAt = t, .updatedAt = t}));
        }
        const QStringList tagSets[] = {{QStringLiteral("ui"), QStringLiteral("bug")},
                                       {QStringLiteral("story")},
                                       {QStringLiteral("backend"), QStringLiteral("perf"), QStringLiteral("chore")},
                                       {}};
        for (int i = 0; i < 4'000; ++i) {
            const bool ships = i % 2 == 0;
            const RoadmapTask task{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   .key = QStringLiteral("TVK-%1-abc").arg(i + 1),
                                   .title = QStringLiteral("Finish the piece of work number %1").arg(i),
                                   .scopePhaseId = ships ? phases[i % phases.size()].id() : QStringLiteral("elsewhere"),
                                   .status = ships ? TaskStatus::done : TaskStatus::inProgress};
            tasks.append(task);
            if (!tagSets[i % 4].isEmpty())
                tagNamesByTask.insert(task.id, tagSets[i % 4]);
            if (ships && i % 6 == 0)
                stored.append(ReleaseNote({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                           .versionId = version.id(), .summary = task.title, .taskKey = task.key,
                                           .sortOrder = stored.size(), .createdAt = t, .updatedAt = t}));
        }
    }

    ProjectVersion version{{.id = QStringLiteral("v1"), .projectId = QStringLiteral("p1"), .name = QStringLiteral("1.4.0")}};
    QList<ProjectScope> scopes;
    QList<ScopePhase> phases;
    QList<RoadmapTask> tasks;
    QHash<QString, QStringList> tagNamesByTask;
    QList<ReleaseNote> stored;
};

// Target: well under 50 ms per run.
void BM_DraftVersionFrom2000DoneTasks(benchmark::State &state) {
    const DraftingInput input;
    const QDateTime now = QDateTime::currentDateTime();
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    qsizetype added = 0;
    for (auto _ : state) {
        const QList<ReleaseNote> entries = ReleaseNoteUsecases::newEntries(
            input.version, input.scopes, input.phases, input.tagNamesByTask, input.tasks, input.stored, now, newId);
        added = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    state.counters["added"] = double(added);
}
BENCHMARK(BM_DraftVersionFrom2000DoneTasks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
