/*
 * Measures how long it takes to put a shuffled project of 5,000 nested tasks into display order.
 * The tree is built level by level in memory, with no database, and once per benchmark run before
 * the timed loop. Each pass hands the same constant list to flattenForDisplay, so no pass sees the
 * result of the one before.
 */
#include "bench_main.h"
#include "features/tasks/domain/task_usecases.h"

#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <random>

using namespace tovrin;

namespace {

// 5,000 tasks over six levels (depths 0 to 5), each below a random task of the level above,
// handed over in a shuffled order. Target: under 5 ms per display order.
QList<Task> fiveLevelTree() {
    constexpr std::array<int, 6> kLevelSizes{10, 40, 150, 400, 1400, 3000};
    // The fixed seed makes the parent picks repeat from run to run; the task ids are still new
    // each time.
    std::mt19937 random(7);
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    QList<Task> tasks;
    QList<Task> above;
    for (const int size : kLevelSizes) {
        QList<Task> level;
        for (int i = 0; i < size; ++i) {
            std::optional<Task> parent;
            if (!above.isEmpty())
                parent = above[qsizetype(random() % size_t(above.size()))];
            // Numbers run on across levels: the first task of the second level gets 10 + 0 + 1 =
            // 11. Sort orders repeat after seven tasks, so siblings can tie on them, while their
            // creation times differ.
            level.append(Task({.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                               .projectId = QStringLiteral("p1"),
                               .projectKey = QStringLiteral("TVK"),
                               .number = tasks.size() + level.size() + 1,
                               .keySuffix = QStringLiteral("abc"),
                               .title = QStringLiteral("Task %1").arg(i),
                               .parentId = parent ? std::optional<QString>(parent->id()) : std::nullopt,
                               .path = parent ? TaskUsecases::childPathOf(*parent) : QStringLiteral("/"),
                               .depth = parent ? parent->depth() + 1 : 0,
                               .sortOrder = i % 7,
                               .createdAt = created.addSecs(i),
                               .updatedAt = created.addSecs(i)}));
        }
        tasks += level;
        // Only the level just finished offers parents to the next, which fixes each task's depth.
        above = level;
    }
    std::shuffle(tasks.begin(), tasks.end(), random);
    return tasks;
}

void BM_FlattenForDisplay(benchmark::State &state) {
    const QList<Task> tasks = fiveLevelTree();
    for (auto _ : state) {
        QList<Task> ordered = TaskUsecases::flattenForDisplay(tasks);
        benchmark::DoNotOptimize(ordered);
    }
    state.SetItemsProcessed(state.iterations() * tasks.size());
}
BENCHMARK(BM_FlattenForDisplay)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
