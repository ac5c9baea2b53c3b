/*
 * Times two parts of reminder planning on made-up data: the plan for a list of blocks and tasks,
 * and the signature of a task list. The inputs are built before the timed loops start and hang on
 * one fixed instant, so repeated runs plan the same dates. Results go to DoNotOptimize, which
 * keeps the compiler from dropping the calls.
 */
#include "bench_main.h"
#include "features/planner/domain/reminder_usecases.h"

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

// A Monday. Dates below are offsets from this instant and not from the clock.
const QDateTime kNow(QDate(2026, 4, 27), QTime(8, 55));

// A third each: open-ended weekly, dated over two months, one-time in the coming weeks.
QList<PlannedBlock> blocks(int count) {
    QList<PlannedBlock> list;
    for (int i = 0; i < count; ++i) {
        // Starts run from 7 days before kNow to 6 days after: i = 0 gives 20 April, i = 13 gives 3
        // May.
        const QDate start = kNow.date().addDays(i % 14 - 7);
        std::optional<QDateTime> end;
        qint64 mask = 1 << (i % 7);
        if (i % 3 == 1) {
            end = start.addDays(60).startOfDay();
            // Bits 0 to 4, which are Monday to Friday, since bit 0 is Monday in the one-time case
            // below.
            mask = 31;
        } else if (i % 3 == 2) {
            end = start.addDays(10).startOfDay();
            const QDate once = start.addDays(10);
            // dayOfWeek() counts from 1 for Monday, hence the minus one. For i = 2, start is 22
            // April and once is Saturday 2 May, so the mask is 1 << 5 = 32.
            mask = 1 << (once.dayOfWeek() - 1);
            list.append({TimeBlock({.id = QStringLiteral("b%1").arg(i), .projectId = "p", .projectName = "Project",
                                    .startMinute = 480 + i % 600, .endMinute = 540 + i % 600, .weekdayMask = mask,
                                    .startsOn = once.startOfDay(), .endsOn = once.startOfDay()}),
                         {10, 0}});
            continue;
        }
        list.append({TimeBlock({.id = QStringLiteral("b%1").arg(i), .projectId = "p", .projectName = "Project",
                                .startMinute = 480 + i % 600, .endMinute = 540 + i % 600, .weekdayMask = mask,
                                .startsOn = start.startOfDay(), .endsOn = end}),
                     {10, 0}});
    }
    return list;
}

QList<Task> tasks(int count) {
    QList<Task> list;
    // The extra 60 seconds keep the first due date and reminder after kNow and not on it.
    for (int i = 0; i < count; ++i)
        list.append(Task({.id = QStringLiteral("t%1").arg(i),
                          .projectId = QStringLiteral("p%1").arg(i % 20),
                          .projectKey = "TVK",
                          .number = i + 1,
                          .title = QStringLiteral("Task %1").arg(i),
                          .dueDate = kNow.addSecs(3600 * (i % 500) + 60),
                          .remindAt = i % 2 ? std::optional<QDateTime>(kNow.addSecs(1800 * (i % 400) + 60)) : std::nullopt}));
    return list;
}

// What one reminder sync plans: every block's reminders, the task reminders and the budget.
void BM_PlanRemindersFor500BlocksAnd2000Tasks(benchmark::State &state) {
    const QList<PlannedBlock> planned = blocks(500);
    const QList<Task> open = tasks(2000);
    QHash<QString, QString> names;
    for (int i = 0; i < 20; ++i)
        names.insert(QStringLiteral("p%1").arg(i), QStringLiteral("Project %1").arg(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReminderUsecases::plan(planned, open, kNow, names));
}
BENCHMARK(BM_PlanRemindersFor500BlocksAnd2000Tasks)->Unit(benchmark::kMillisecond);

// The task list's signature, taken on every delivery of the tasks stream.
void BM_TaskSignatureOf2000Tasks(benchmark::State &state) {
    const QList<Task> open = tasks(2000);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReminderUsecases::taskSignature(open));
}
BENCHMARK(BM_TaskSignatureOf2000Tasks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
