#include "bench_main.h"
#include "core/models/keyed_list_model.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace tovrin;

namespace {

QList<KeyedListModel::Row> listRows(int count) {
    QList<KeyedListModel::Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("row-%1").arg(i), {QStringLiteral("Title %1").arg(i), i % 7 == 0, i}});
    return rows;
}

// The list is set to `before`, then each iteration delivers `after` and the list goes back.
void deliver(benchmark::State &state, const QList<KeyedListModel::Row> &before,
             const QList<KeyedListModel::Row> &after) {
    KeyedListModel model({"title", "done", "position"});
    for (auto _ : state) {
        state.PauseTiming();
        model.setRows(before);
        state.ResumeTiming();
        model.setRows(after);
    }
    state.SetItemsProcessed(state.iterations() * after.size());
}

// A stream delivering the same list again: the common case.
void BM_DeliverUnchanged(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    deliver(state, rows, rows);
}
BENCHMARK(BM_DeliverUnchanged)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DeliverOneChangedRow(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    after[after.size() / 2].values[0] = QStringLiteral("Renamed");
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverOneChangedRow)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DeliverFirstList(benchmark::State &state) {
    deliver(state, {}, listRows(int(state.range(0))));
}
BENCHMARK(BM_DeliverFirstList)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_DeliverOneRowMovedToTheTop(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    after.move(after.size() - 1, 0);
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverOneRowMovedToTheTop)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The worst order for moves: every row but one changes place.
void BM_DeliverReversed(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    std::reverse(after.begin(), after.end());
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverReversed)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// One row from the top to the middle: the rows between shift by one, one move.
void BM_DeliverOneRowMovedToTheMiddle(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    after.move(0, after.size() / 2);
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverOneRowMovedToTheMiddle)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// A sort change: about every row moves, in no pattern.
void BM_DeliverShuffled(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    std::shuffle(after.begin(), after.end(), std::mt19937(42));
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverShuffled)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// A sync that drops every other row and brings as many new ones, in between the kept ones.
void BM_DeliverEveryOtherRowReplaced(benchmark::State &state) {
    const auto rows = listRows(int(state.range(0)));
    auto after = rows;
    for (qsizetype i = 1; i < after.size(); i += 2)
        after[i].key += QStringLiteral("-new");
    deliver(state, rows, after);
}
BENCHMARK(BM_DeliverEveryOtherRowReplaced)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
