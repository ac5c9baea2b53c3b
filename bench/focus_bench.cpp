/*
 * Times a weekly review build, the matching and ranking of a search, and the same kind of search
 * sent through SearchNotifier to a database file. makeProjects and makeTasks feed all three, and
 * tasks refer to projects by the ids p0, p1 and so on, so both lists must be made with the same
 * project count. Data is generated before the timed loop, from fixed seeds where it is random. The
 * two search benchmarks use their argument as an index into a query array, so the array and the
 * registered range have to change together.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/db/writes.h"
#include "features/focus/domain/planner_usecases.h"
#include "features/focus/domain/review_usecases.h"
#include "features/focus/domain/search_usecases.h"
#include "features/focus/presentation/search_notifier.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/project_service_key_reserver.h"
#include "support/coro.h"

#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace tovrin;

namespace {

// The first day of the reviewed week. It has to be a Monday, as weeklyReview takes this day and
// the six after it as one week.
const QDate kMonday(2025, 3, 3);

// Index i goes into id, key, name and sort order, so makeTasks can name a project without seeing
// this list. Every tenth project is archived: 9, 19, 29 and so on, which makes 20 of 200.
QList<Project> makeProjects(int n) {
    QList<Project> projects;
    for (int i = 0; i < n; ++i)
        projects.append(Project({.id = QStringLiteral("p%1").arg(i),
                                 .key = QStringLiteral("P%1").arg(i),
                                 .name = QStringLiteral("Project number %1").arg(i),
                                 .status = i % 10 == 9 ? ProjectStatus::archived : ProjectStatus::active,
                                 .sortOrder = i,
                                 .createdAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0)),
                                 .updatedAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0))}));
    return projects;
}

const char *const kWords[] = {"deploy", "fix", "timer", "release", "notes", "login", "sync", "export", "build", "review"};

// Deals tasks to projects in turn and numbers them within each project. With 200 projects, task
// 442 lands in project 442 % 200 = 42 with number 442 / 200 + 1 = 3, which gives the key parts
// P42, 3 and abc that one of the search queries asks for. `projects` must be above zero, since it
// is the divisor.
QList<Task> makeTasks(int n, int projects) {
    // The fixed seed repeats the same draws in each run. A done task takes one draw more than an
    // open one, so a change to any draw here shifts the data of all later tasks.
    std::mt19937 random(7);
    QList<Task> tasks;
    for (int i = 0; i < n; ++i) {
        const int p = i % projects;
        const bool done = random() % 3 == 0;
        // Completion times fall from 7 days before kMonday to just under 14 days after it, so done
        // tasks lie before, in and after the reviewed week. The draw is cast to a signed type
        // before the 7 days come off, as an unsigned result would wrap instead of going negative.
        // updatedAt rises by one second per task, so no two tasks tie on it.
        tasks.append(Task({.id = QStringLiteral("t%1").arg(i),
                           .projectId = QStringLiteral("p%1").arg(p),
                           .projectKey = QStringLiteral("P%1").arg(p),
                           .number = i / projects + 1,
                           .keySuffix = QStringLiteral("abc"),
                           .title = QStringLiteral("%1 the %2 of item %3")
                                        .arg(QLatin1String(kWords[random() % 10]), QLatin1String(kWords[random() % 10]))
                                        .arg(i),
                           .status = done ? TaskStatus::done : TaskStatus::todo,
                           .completedAt = done ? std::optional<QDateTime>(kMonday.startOfDay().addSecs(qint64(random() % (21 * 86400)) - 7 * 86400))
                                               : std::nullopt,
                           .createdAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0)),
                           .updatedAt = QDateTime(QDate(2024, 1, 1), QTime(9, 0)).addSecs(i)}));
    }
    return tasks;
}

// 10,000 sessions over the ten weeks up to the reviewed one and 500 blocks of 50 projects,
// expanded and built as the review notifier does on every change.
void weeklyReview(benchmark::State &state) {
    std::mt19937 random(11);
    const QList<Project> projects = makeProjects(50);
    const QList<Task> tasks = makeTasks(2000, 50);
    QList<WorkSession> sessions;
    // 63 days back is Monday 30 December 2024. The 70 days drawn from there end with the Sunday of
    // the reviewed week, so about a tenth of the sessions, some 1,000, start in that week.
    const QDateTime first = kMonday.addDays(-63).startOfDay();
    for (int i = 0; i < 10'000; ++i) {
        const QDateTime start = first.addSecs(qint64(random() % (70 * 86400)));
        // A session lasts from 300 to 7,499 seconds, five minutes to just under 2 hours 5 minutes.
        // Starts are drawn independently, so sessions can overlap and are not in time order.
        sessions.append(WorkSession({.id = QStringLiteral("s%1").arg(i),
                                     .projectId = QStringLiteral("p%1").arg(random() % 50),
                                     .startedAt = start,
                                     .endedAt = start.addSecs(qint64(300 + random() % 7200))}));
    }
    QList<TimeBlock> blocks;
    for (int i = 0; i < 500; ++i) {
        const qint64 start = qint64(random() % 1200);
        // The latest possible end is 1199 + 30 + 199 = 1428, below the 1440 minutes of a day, so
        // no block runs past midnight. The mask is drawn from 1 to 127, so at least one of its
        // seven bits is set. All blocks start eight weeks before kMonday and are under way in the
        // reviewed week.
        blocks.append(TimeBlock({.id = QStringLiteral("b%1").arg(i),
                                 .projectId = QStringLiteral("p%1").arg(i % 50),
                                 .startMinute = start,
                                 .endMinute = start + 30 + qint64(random() % 200),
                                 .weekdayMask = qint64(1 + random() % 127),
                                 .startsOn = QDate(2025, 1, 6).startOfDay()}));
    }
    // Friday noon of the reviewed week, so the review is built for a week still in progress.
    const QDateTime now = kMonday.addDays(4).startOfDay().addSecs(12 * 3600);
    for (auto _ : state) {
        const QList<BlockOccurrence> occurrences = PlannerUsecases::expand(blocks, kMonday, kMonday.addDays(6));
        const WeeklyReview review = ReviewUsecases::build(now, occurrences, projects, sessions, tasks, kMonday);
        benchmark::DoNotOptimize(review.trackedMinutes);
    }
}
BENCHMARK(weeklyReview)->Unit(benchmark::kMillisecond);

// The matching and ranking of one query over 200 projects and 10,000 tasks in memory (the
// task picker's path, here over every task).
void searchRules(benchmark::State &state) {
    const QList<Project> projects = makeProjects(200);
    const QList<Task> tasks = makeTasks(10'000, 200);
    // The queries differ in how much they can find: a word from kWords, the full key of one task,
    // a letter found in every title (through "the" and "item"), and a phrase that no generated
    // title contains.
    const QString queries[] = {QStringLiteral("deploy"), QStringLiteral("P42-3-abc"), QStringLiteral("t"),
                               QStringLiteral("nothing at all")};
    const QString &query = queries[state.range(0)];
    for (auto _ : state) {
        qsizetype matchedProjects = 0;
        for (const Project &p : projects)
            matchedProjects += SearchUsecases::matchesProject(p, query) ? 1 : 0;
        QList<Task> matching;
        for (const Task &t : tasks)
            if (SearchUsecases::matchesTask(t, query))
                matching.append(t);
        // Ranking gets just the tasks that matched, so its share of the time depends on the query.
        const QList<Task> ranked = SearchUsecases::rankTasks(matching, query);
        benchmark::DoNotOptimize(matchedProjects);
        benchmark::DoNotOptimize(ranked.size());
    }
    state.SetLabel(query.toStdString());
}
// DenseRange includes both ends, so 0 to 3 covers the four queries. A wider range would read past
// the array.
BENCHMARK(searchRules)->Unit(benchmark::kMillisecond)->DenseRange(0, 3);

// One keystroke of the search sheet on a database of 200 projects and 10,000 tasks: read the
// projects and the task candidates, match and rank.
void searchSheetQuery(benchmark::State &state) {
    // Declared first and so destroyed last, after the notifier, services and database that use the
    // file inside it.
    QTemporaryDir dir;
    db::AppDatabase::Options options;
    options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
    auto database = std::make_shared<db::AppDatabase>(options);
    const QList<Project> projects = makeProjects(200);
    const QList<Task> tasks = makeTasks(10'000, 200);
    // Waiting here keeps `projects` and `tasks`, captured by reference, alive for the whole write,
    // and fills the database before the first search. Projects go in before the tasks that name
    // them.
    tovrin::test::await(database->write([&](db::Connection &c) {
        for (const Project &p : projects)
            db::insert(c, p.toCompanion());
        for (const Task &t : tasks)
            db::insert(c, t.toCompanion());
    }));
    auto projectService = std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(database));
    auto taskService = std::make_shared<TaskService>(std::make_shared<SqlTaskRepository>(database),
                                                     std::make_shared<ProjectServiceKeyReserver>(projectService),
                                                     std::make_shared<SqlRoadmapPhaseSource>(database));
    SearchNotifier notifier(projectService, taskService);
    // The last query can match titles ending in item 99, 990 to 999 or 9900 to 9999, and of these
    // just the ones whose second word is "notes".
    const QString queries[] = {QStringLiteral("deploy"), QStringLiteral("P42-3-abc"), QStringLiteral("notes of item 99")};
    const QString &query = queries[state.range(0)];
    for (auto _ : state) {
        // Puts the notifier back to a null query, so each round changes from that to the real one.
        // The signal is connected after this call, so a `searched` emitted during it does not end
        // the round early.
        notifier.search(QString());
        QEventLoop loop;
        bool finished = false;
        // With `loop` as context object the connection ends when the loop is destroyed, so the
        // lambda never outlives the locals it captures.
        QObject::connect(&notifier, &SearchNotifier::searched, &loop, [&] {
            finished = true;
            loop.quit();
        });
        // Bounds the wait at five seconds. The timer is tied to this round's loop and cannot quit
        // a later one.
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        notifier.search(query);
        // If the signal came during search() itself, quit() ran before exec() and had no effect,
        // and exec() would then sit until the timeout. The flag covers that case.
        if (!finished)
            loop.exec();
        if (!finished)
            state.SkipWithError("the search did not finish");
        benchmark::DoNotOptimize(notifier.state().tasks.size());
    }
    state.SetLabel(query.toStdString());
}
BENCHMARK(searchSheetQuery)->Unit(benchmark::kMillisecond)->DenseRange(0, 2);

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
