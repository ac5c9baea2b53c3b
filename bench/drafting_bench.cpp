/*
 * Measures drafting release notes for a version, first as a pure computation and then through the
 * service on a database file. DraftingInput builds the project in memory, and DraftingDatabase
 * stores that same project as rows, so both benchmarks work on equal data. The service benchmark
 * reads the tasks, drafts and writes the new entries, then puts the stored entries back with the
 * clock paused. A third benchmark times the task read alone, which shows how much of the service
 * run goes into reading.
 */
#include "bench_main.h"
#include "core/db/app_database.h"
#include "core/db/writes.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "features/scopes/data/sql_scope_repository.h"
#include "features/scopes/data/task_service_roadmap_task_source.h"
#include "features/scopes/domain/release_note_usecases.h"
#include "features/scopes/domain/scope_service.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/project_service_key_reserver.h"
#include "support/coro.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

using namespace tovrin;

namespace {

using tovrin::test::await;

// A project whose version gathers 2,000 done tasks over the phases of five scopes, beside as
// many tasks that do not ship in it, with a third of its work already listed.
struct DraftingInput {
    DraftingInput() {
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        for (int s = 0; s < 5; ++s) {
            const QString scopeId = QStringLiteral("scope-%1").arg(s);
            // The version is reached in two ways. Scopes 1 and 3 name it as their default and
            // their phases name none; scopes 0, 2 and 4 default to another version, and their
            // phases name it themselves. The member `version` is already built here, as members
            // are initialised before the constructor's body runs.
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
        // Picked by i % 4. Tasks that ship have an even i, so they take the first and third sets;
        // the story tag and the empty set fall to tasks that do not ship.
        const QStringList tagSets[] = {{QStringLiteral("ui"), QStringLiteral("bug")},
                                       {QStringLiteral("story")},
                                       {QStringLiteral("backend"), QStringLiteral("perf"), QStringLiteral("chore")},
                                       {}};
        for (int i = 0; i < 4'000; ++i) {
            const bool ships = i % 2 == 0;
            // There are 5 * 8 = 40 phases, and an even i gives an even index, so the 2,000
            // shipping tasks fill 20 phases with 100 tasks each. For example, i = 42 lands in
            // phases[2], which is phase-0-2.
            const RoadmapTask task{.id = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                   .key = QStringLiteral("TVK-%1-abc").arg(i + 1),
                                   .title = QStringLiteral("Finish the piece of work number %1").arg(i),
                                   .scopePhaseId = ships ? phases[i % phases.size()].id() : QStringLiteral("elsewhere"),
                                   .status = ships ? TaskStatus::done : TaskStatus::inProgress};
            tasks.append(task);
            // An untagged task gets no key in the hash at all, rather than an empty list; that is
            // 1,000 of the 4,000 tasks.
            if (!tagSets[i % 4].isEmpty())
                tagNamesByTask.insert(task.id, tagSets[i % 4]);
            // Multiples of 6 below 4,000 are 667, a third of the 2,000 shipping tasks, which
            // leaves 1,333 not yet listed. An entry carries its task's key and title, and its sort
            // order is the list's size before the append: 0, 1, 2 and so on.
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
    // Taken once, so the iterations share one timestamp, whereas `newId` is called while the clock
    // runs and its cost is part of the result.
    const QDateTime now = QDateTime::currentDateTime();
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    qsizetype added = 0;
    for (auto _ : state) {
        const QList<ReleaseNote> entries = ReleaseNoteUsecases::newEntries(
            input.version, input.scopes, input.phases, input.tagNamesByTask, input.tasks, input.stored, now, newId);
        // Only the last iteration's count is reported; the input is const, so the iterations start
        // from the same data.
        added = entries.size();
        benchmark::DoNotOptimize(entries.constData());
    }
    state.counters["added"] = double(added);
}
BENCHMARK(BM_DraftVersionFrom2000DoneTasks)->Unit(benchmark::kMillisecond);

// The same project on a real database file: the roadmap, the tasks with their tags and the
// already listed entries as rows.
struct DraftingDatabase {
    // Opens the file, builds the services on one shared AppDatabase, stores the project in a
    // single write and finally lists the existing entries.
    DraftingDatabase() {
        db::AppDatabase::Options options;
        options.path = dir.filePath(QStringLiteral("tovrin.sqlite"));
        database = std::make_shared<db::AppDatabase>(options);
        repository = std::make_shared<SqlScopeRepository>(database);
        service = std::make_unique<ScopeService>(repository);
        tasks = std::make_unique<TaskServiceRoadmapTaskSource>(std::make_shared<TaskService>(
            std::make_shared<SqlTaskRepository>(database),
            std::make_shared<ProjectServiceKeyReserver>(
                std::make_shared<ProjectService>(std::make_shared<SqlProjectRepository>(database))),
            std::make_shared<SqlRoadmapPhaseSource>(database)));

        // The lambda works on its own copy of the input. Tasks are inserted after the phases and
        // labels they refer to, and a task's label rows after the task itself.
        await(database->write([in = input](db::Connection &c) {
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, "
                                     "updated_at) VALUES ('p1', 'TVK', 'Bench', 1, 'active', 0, 0)"));
            c.execute(QStringLiteral("INSERT INTO versions (id, project_id, name, sort_order, created_at, updated_at) "
                                     "VALUES (?, 'p1', ?, 0, 0, 0)"),
                      {db::toSql(in.version.id()), db::toSql(in.version.name())});
            for (const ProjectScope &scope : in.scopes)
                db::insertOrUpdate(c, scope.toCompanion());
            for (const ScopePhase &phase : in.phases)
                db::insertOrUpdate(c, phase.toCompanion());
            // A label's id is simply its name, which lets the task_labels insert below use the tag
            // as the label id. A tag added to DraftingInput's sets has to be added here too.
            const QStringList labels = {QStringLiteral("ui"), QStringLiteral("bug"), QStringLiteral("story"),
                                        QStringLiteral("backend"), QStringLiteral("perf"), QStringLiteral("chore")};
            for (qsizetype i = 0; i < labels.size(); ++i)
                c.execute(QStringLiteral("INSERT INTO labels (id, project_id, name, color_value, sort_order, "
                                         "created_at) VALUES (?, 'p1', ?, 0, ?, 0)"),
                          {db::toSql(labels[i]), db::toSql(labels[i]), db::toSql(qint64(i))});
            for (qsizetype i = 0; i < in.tasks.size(); ++i) {
                const RoadmapTask &task = in.tasks[i];
                // Phases outside the roadmap cannot be stored; those tasks simply have none.
                const bool placed = task.scopePhaseId != QStringLiteral("elsewhere");
                // Number i + 1 and the suffix abc match the keys in DraftingInput: the first task
                // is TVK-1-abc, the key its stored entry carries. An unplaced task binds an empty
                // SqlValue as its phase.
                c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, "
                                         "priority, path, scope_phase_id, sort_order, created_at, updated_at) "
                                         "VALUES (?, 'p1', ?, 'abc', ?, ?, 'none', '/', ?, ?, 0, 0)"),
                          {db::toSql(task.id), db::toSql(qint64(i + 1)), db::toSql(task.title),
                           db::toSql(enumName(task.status)), placed ? db::toSql(task.scopePhaseId) : db::SqlValue{},
                           db::toSql(qint64(i))});
                // value() returns an empty list for a task without tags, so no label row is
                // written for it.
                for (const QString &tag : in.tagNamesByTask.value(task.id))
                    c.execute(QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, ?)"),
                              {db::toSql(task.id), db::toSql(tag)});
            }
        }));
        // Comes last because the entries belong to the version inserted above.
        resetEntries();
    }

    // Back to the listed third of the work, so every run drafts the same entries.
    void resetEntries() {
        // Clears the whole table, which is enough as the database holds a single version. Saving
        // the stored entries alone would leave those drafted by the last run in place.
        await(database->write([](db::Connection &c) { c.execute(QStringLiteral("DELETE FROM release_notes")); }));
        await(repository->saveNotes(input.stored));
    }

    // `input` is initialised first because the constructor's body reads it. `dir` stands before
    // the holders of the database, so they let go of the file before the folder is deleted.
    const DraftingInput input;
    QTemporaryDir dir;
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SqlScopeRepository> repository;
    std::unique_ptr<ScopeService> service;
    std::unique_ptr<TaskServiceRoadmapTaskSource> tasks;
};

// Target: under 50 ms. One run as the release notes screen starts it: the project's tasks and
// tags read from the database, then the service reads the stored entries and writes the new ones.
void BM_DraftVersionThroughServiceOnDatabase(benchmark::State &state) {
    DraftingDatabase bench;
    // The roadmap is read once outside the loop, so the measured part holds only the task read and
    // the drafting.
    const QList<ProjectScope> scopes = await(bench.repository->fetchScopes(QStringLiteral("p1")));
    const QList<ScopePhase> phases = await(bench.repository->fetchPhases(QStringLiteral("p1")));
    qint64 added = 0;
    for (auto _ : state) {
        const RoadmapTaskList list = await(bench.tasks->tasksOf(QStringLiteral("p1")));
        added = await(bench.service->draftNotes(phases, scopes, list.tagNamesByTask, list.tasks, bench.input.version));
        // The reset costs a delete and a save of 667 entries, which must not count. Without it a
        // second iteration would start from the entries the first one wrote.
        state.PauseTiming();
        bench.resetEntries();
        state.ResumeTiming();
    }
    state.counters["added"] = double(added);
}
BENCHMARK(BM_DraftVersionThroughServiceOnDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

// The read part of a run alone: the project's 4,000 tasks and their tags through the task service.
void BM_ReadProjectTasksThroughTaskService(benchmark::State &state) {
    DraftingDatabase bench;
    // Nothing is written here, so unlike the service benchmark this one needs no reset between
    // iterations.
    for (auto _ : state)
        benchmark::DoNotOptimize(await(bench.tasks->tasksOf(QStringLiteral("p1"))));
}
BENCHMARK(BM_ReadProjectTasksThroughTaskService)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return runBenchmarks(argc, argv); }
