/*
 * Times how long it takes to compose a project's activity timeline when its sources are already in
 * memory. Tasks, commit links, phases and versions are built once before the measured loop, so an
 * iteration covers the compose call alone. The title hash is passed beside the lists, keyed by the
 * same task ids that the links carry.
 */
#include "bench_main.h"
#include "features/teams/activity/activity_usecases.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// The timeline of a busy project: 5,000 done tasks, 2,000 commit links (half of them closing),
// 200 finished phases and 100 released versions, composed into its 60 newest events.
void composeABusyProject(benchmark::State &state) {
    const QDateTime start(QDate(2025, 1, 1), QTime(9, 0));
    QList<Task> tasks;
    QHash<QString, QString> titles;
    for (int i = 0; i < 5000; ++i) {
        Task::Fields f;
        f.id = QStringLiteral("task-%1").arg(i);
        f.projectId = QStringLiteral("p1");
        f.projectKey = QStringLiteral("TVK");
        f.number = i + 1;
        f.title = QStringLiteral("Task number %1").arg(i);
        f.status = TaskStatus::done;
        f.completedAt = start.addSecs(i * 600);
        f.completedByName = QStringLiteral("Olive");
        tasks.append(Task(f));
        titles.insert(f.id, f.title);
    }
    QList<CommitLink> links;
    for (int i = 0; i < 2000; ++i) {
        CommitLink l;
        // Links point at every second task: i = 3 gives task-6, whose number is 7, hence TVK-7.
        // The last link reaches task-3998, so each one finds a title in the hash.
        l.taskId = QStringLiteral("task-%1").arg(i * 2);
        l.taskKey = QStringLiteral("TVK-%1").arg(i * 2 + 1);
        l.sha = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        l.action = i % 2 ? CommitAction::close : CommitAction::link;
        l.authorName = QStringLiteral("Bo");
        l.authoredAt = start.addSecs(i * 900);
        links.append(l);
    }
    QList<ScopePhase> phases;
    for (int i = 0; i < 200; ++i) {
        ScopePhase::Fields f;
        f.name = QStringLiteral("Phase %1").arg(i);
        // One phase a day runs up to day 199, far beyond the last task, which is completed after
        // about 34.7 days.
        f.finishedAt = start.addDays(i);
        phases.append(ScopePhase(f));
    }
    QList<ProjectVersion> versions;
    for (int i = 0; i < 100; ++i) {
        ProjectVersion::Fields f;
        f.name = QStringLiteral("1.%1").arg(i);
        f.buildNumber = i + 1;
        f.releasedAt = start.addDays(i * 2);
        versions.append(ProjectVersion(f));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ActivityUsecases::compose(links, phases, titles, tasks, versions));
}
BENCHMARK(composeABusyProject)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
