/*
 * Runs ScopesNotifier on a real test database, with only the view preferences replaced by an
 * in-memory store. Changes go in through the notifier or straight into the tables, come back
 * through its streams, and are checked in its state, its list models and the stored rows. Since
 * delivery is asynchronous, a test waits for a condition before it looks at streamed data, while
 * reorders are expected to show in the state at once. The later tests reach the same notifier from
 * QML through a provider container, and the last one checks how long the application's container
 * stays installed in its engine.
 */
#include "app/app_fixture.h"
#include "core/providers/qml_container.h"
#include "features/projects/project_write_block.h"
#include "features/scopes/presentation/scopes_notifier.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "roadmap_db_fixture.h"
#include "support/qml_harness.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <future>

namespace tovrin::test {
namespace {

// Remembers the expansion in memory; a save can be made to fail.
class MemoryScopeViewPreferences final : public ScopeViewPreferencesRepository {
public:
    // A project without an entry yields default preferences, whose expandedScopeIds is unset; that
    // is how a first visit looks to the notifier.
    ScopeViewPreferences load(const QString &projectId) const override { return stored.value(projectId); }
    // The exception is thrown inside the coroutine, so it travels in the task and reaches whoever
    // awaits it. A failed save leaves `stored` as it was.
    QCoro::Task<void> save(QString projectId, ScopeViewPreferences preferences) override {
        if (failSaves)
            throw std::runtime_error("The preferences box is full");
        stored.insert(projectId, preferences);
        co_return;
    }

    QHash<QString, ScopeViewPreferences> stored;
    bool failSaves = false;
};

// A QML engine whose screens read a state container on the test's database.
struct QmlOnContainer {
    // The two overrides put the test's database and preferences behind the providers, so a
    // notifier obtained from QML works on the same rows that the test writes and checks.
    QmlOnContainer(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<ScopeViewPreferencesRepository> preferences)
        : container({ProviderOverride::of(appDatabaseProvider, std::move(database)),
                     ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                          std::make_shared<ScopeViewPreferencesService>(std::move(preferences)))}) {
        installContainer(harness.engine(), &owner, container);
    }

    // Members are destroyed in reverse order, so the harness with its engine goes first, while the
    // container its screens read is still alive.
    ProviderContainer container;
    QObject owner;
    QmlHarness harness;
};

// Adds a notifier for project p1 to the database fixture, along with the services, roles and model
// testers that the tests share.
class ScopesNotifierTest : public RoadmapDbTest {
public:
    void SetUp() override {
        RoadmapDbTest::SetUp();
        // The clock reads `now` at each call instead of copying it, so a test can move time
        // forward after the service has been built.
        scopes = std::make_shared<ScopeService>(repository, ScopeService::IdSource{}, [this] { return now; });
    }

    // Builds a notifier on the shared scope service unless the test passes its own. Each one gets
    // a new preferences service over the same in-memory store, so two notifiers in one test can
    // share expansion only through what was saved. The block reads `roles`, which lets a test
    // change the rights while the notifier is running.
    std::unique_ptr<ScopesNotifier> make(std::shared_ptr<ScopeService> service = {}) {
        auto notifier = std::make_unique<ScopesNotifier>(
            QStringLiteral("p1"),
            ScopesNotifier::Services{.scopes = service ? service : scopes,
                                     .tasks = taskService(),
                                     .preferences = std::make_shared<ScopeViewPreferencesService>(preferences),
                                     .writeBlock = std::make_shared<ProjectWriteBlock>(QStringLiteral("p1"), roles)});
        // The testers check the model's signals and indexes at each change and abort the test on a
        // violation, so every test built on make() also covers the consistency of these two
        // models.
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            notifier->scopeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        testers.push_back(std::make_unique<QAbstractItemModelTester>(
            notifier->versionModel(), QAbstractItemModelTester::FailureReportingMode::Fatal));
        return notifier;
    }

    // Ready, with the database's current phases, versions and tasks delivered.
    std::unique_ptr<ScopesNotifier> makeSettled() {
        auto notifier = make();
        settle(*notifier);
        return notifier;
    }

    // Waits until the state is ready and holds as many phases, versions and tasks as the tables
    // do. The counts are not filtered by project, so they can match only while all rows belong to
    // p1. An edit that keeps the counts, such as a rename or a new order, is not waited for; tests
    // that need one wait for the value itself. A timeout ends this helper but not the calling
    // test, although it is still recorded as a failure.
    void settle(ScopesNotifier &notifier) {
        const qint64 phases = count(QStringLiteral("SELECT COUNT(*) FROM scope_phases"));
        const qint64 versions = count(QStringLiteral("SELECT COUNT(*) FROM versions"));
        const qint64 tasks = count(QStringLiteral("SELECT COUNT(*) FROM tasks"));
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const ScopesState &s = notifier.state();
            return s.status == ViewStatus::ready && s.phases.size() == phases && s.versions.size() == versions &&
                   s.tasks.size() == tasks;
        }, kHangLimitMs));
    }

    // Inserts the row directly, with depth 1 and a path made of the parent alone: the parent
    // "parent" gives "/parent/". The parent therefore has to be a top-level task.
    void addChildTask(const QString &id, qint64 number, const QString &parentId, const QString &phaseId) {
        exec(*database,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, "
                            "path, depth, scope_phase_id, sort_order, created_at, updated_at) "
                            "VALUES (?, 'p1', ?, 'abc', 'Child', 'todo', 'none', ?, ?, 1, ?, 0, 0, 0)"),
             {db::toSql(id), db::toSql(number), db::toSql(parentId), db::toSql(QStringLiteral("/") + parentId + u'/'),
              db::toSql(phaseId)});
    }

    // Reads the order from the table and not from the notifier, which may show a new order before
    // it is written. Equal sort orders fall back to the id.
    QStringList storedPhaseOrder(const QString &scopeId) {
        return read(*database, [scopeId](db::Connection &c) {
            QStringList ids;
            const auto statement = c.cached(
                QStringLiteral("SELECT id FROM scope_phases WHERE scope_id = ? ORDER BY sort_order, id"));
            statement->bindAll({scopeId});
            while (statement->step())
                ids.append(db::textFromSql(statement->value(0)).value_or(QString()));
            // The statement is kept for reuse by the connection, so it is reset once its rows have
            // been read.
            statement->reset();
            return ids;
        });
    }

    // Joins id and sort order, as in "a1@0", so that one comparison covers both the sequence and
    // the numbers behind it.
    static QStringList ids(const QList<ScopePhase> &phases) {
        QStringList out;
        for (const ScopePhase &p : phases)
            out.append(p.id() + u'@' + QString::number(p.sortOrder()));
        return out;
    }

    // Looks the role up by the name QML uses. A misspelt name finds no key and falls back to 0,
    // which is Qt::DisplayRole, so the value then belongs to another role instead of raising an
    // error.
    static QVariant roleValue(const KeyedListModel &model, int row, const QByteArray &role) {
        return model.data(model.index(row), model.roleNames().key(role));
    }

    static QStringList keys(const KeyedListModel &model) {
        QStringList out;
        for (const KeyedListModel::Row &row : model.rows())
            out.append(row.key);
        return out;
    }

    // Takes effect on notifiers that already exist, because they share this snapshot through their
    // write block.
    void viewOnly() { roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}}); }

    std::shared_ptr<ScopeService> scopes;
    std::shared_ptr<MemoryScopeViewPreferences> preferences = std::make_shared<MemoryScopeViewPreferences>();
    std::shared_ptr<ProjectRolesSnapshot> roles = std::make_shared<ProjectRolesSnapshot>();
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Tasks and roadmap arrive on separate streams. Being ready with tasks but no scopes would show an
// empty roadmap for a moment, so the status must wait for the scopes.
TEST_F(ScopesNotifierTest, StaysLoadingUntilTheScopesStreamDeliversEvenWhenTasksArriveFirst) {
    scope(QStringLiteral("A"));
    phase(QStringLiteral("a1"), QStringLiteral("A"));
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    addTask(QStringLiteral("t1"), 1, QStringLiteral("Task"), QStringLiteral("todo"), QStringLiteral("a1"));

    // The roadmap comes through a second connection whose worker is held until the tasks have arrived.
    std::shared_ptr<db::AppDatabase> slow(open());
    touch(*slow);
    // Declared after `slow`, so if an assertion leaves the test early, the promise is destroyed
    // first. That makes its future ready and frees the blocked worker before the database itself
    // is torn down.
    std::promise<void> gate;
    // Occupies the second connection's worker, so the scope queries queue up behind it. The shared
    // future keeps the closure copyable.
    auto held = slow->read([opened = gate.get_future().share()](db::Connection &) {
        opened.wait();
        return 0;
    });
    // Only the scope service uses the held connection; the task service stays on the normal one,
    // so its rows can overtake the roadmap.
    auto notifier = make(std::make_shared<ScopeService>(std::make_shared<SqlScopeRepository>(slow)));
    // Records the status and number of scopes at each change, because a ready state that came too
    // early and was then corrected would not show in the final state.
    QList<std::pair<ViewStatus, qsizetype>> seen;
    QObject::connect(notifier.get(), &ScopesNotifier::stateChanged, [&] {
        seen.append({notifier->state().status, notifier->state().scopes.size()});
    });

    EXPECT_EQ(notifier->state().status, ViewStatus::loading);
    EXPECT_TRUE(notifier->state().scopes.isEmpty() && notifier->state().tasks.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().tasks.size() == 1; }, kHangLimitMs));
    // This is the moment under test: the task is there, the scopes are held back, and the notifier
    // must still be loading.
    EXPECT_EQ(notifier->state().status, ViewStatus::loading);
    EXPECT_FALSE(notifier->ready());

    gate.set_value();
    settle(*notifier);
    // Ready came with the scopes and at no moment before them.
    const auto firstReady = std::find_if(seen.cbegin(), seen.cend(), [](const auto &s) { return s.first == ViewStatus::ready; });
    ASSERT_NE(firstReady, seen.cend());
    // The first ready state already contains scope A; a count of 0 would mean that ready was
    // announced ahead of the scopes.
    EXPECT_EQ(firstReady->second, 1);
    await(std::move(held));
}

// No rows at all still has to end in ready, not in endless loading. The second half checks that
// new stream data does not wipe an error that the user has yet to read.
TEST_F(ScopesNotifierTest, AnEmptyRoadmapIsReadyAndErrorsSurviveStreamEvents) {
    auto notifier = makeSettled();
    EXPECT_TRUE(notifier->state().scopes.isEmpty());
    EXPECT_EQ(notifier->scopeModel()->count(), 0);

    viewOnly();
    await(notifier->addScope(QStringLiteral("Launch")));
    ASSERT_EQ(notifier->errorText(), ProjectWriteBlock::kToast);
    roles->setRoles(ProjectRoles{});
    // The new version makes the stream deliver. Waiting for it proves that the event was handled
    // before the error is read again.
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().versions.size() == 1; }, kHangLimitMs));
    EXPECT_EQ(notifier->errorText(), ProjectWriteBlock::kToast);
}

// With nothing stored, the first scope counts as expanded without being written down. The first
// toggle has to turn that implied state into a real set: toggling B gives {A, B}, not just {B}, or
// A would close by itself.
TEST_F(ScopesNotifierTest, ExpansionStartsAtTheFirstScopeAndIsRememberedAcrossNotifiers) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    {
        auto notifier = makeSettled();
        EXPECT_FALSE(notifier->state().expandedScopeIds.has_value());
        EXPECT_TRUE(notifier->state().isScopeExpanded(QStringLiteral("A")));
        EXPECT_FALSE(notifier->state().isScopeExpanded(QStringLiteral("B")));

        notifier->toggleScopeExpanded(QStringLiteral("B"));
        EXPECT_EQ(notifier->state().expandedScopeIds, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
        EXPECT_EQ(roleValue(*notifier->scopeModel(), 1, "expanded"), QVariant(true));
    }
    // The first notifier is gone here, so the set can only have come from the store.
    EXPECT_EQ(preferences->stored.value(QStringLiteral("p1")).expandedScopeIds,
              (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
    {
        auto notifier = makeSettled();
        EXPECT_EQ(notifier->state().expandedScopeIds, (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
        // From {A, B}, toggling A leaves {B}. The first scope stays closed now, since the default
        // applies only while nothing is stored.
        notifier->toggleScopeExpanded(QStringLiteral("A"));
        EXPECT_EQ(notifier->state().expandedScopeIds, QSet<QString>{QStringLiteral("B")});
    }
    EXPECT_EQ(preferences->stored.value(QStringLiteral("p1")).expandedScopeIds, QSet<QString>{QStringLiteral("B")});
}

// An empty set is a choice the user made and must not fall back to opening the first scope.
// Reordering phases needs all scopes open, which is laid over the stored set without changing it.
TEST_F(ScopesNotifierTest, AStoredEmptySetCollapsesEveryScopeExceptWhilePhasesAreReordered) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    preferences->stored.insert(QStringLiteral("p1"), ScopeViewPreferences{.expandedScopeIds = QSet<QString>{}});
    auto notifier = makeSettled();
    EXPECT_FALSE(notifier->state().isScopeExpanded(QStringLiteral("A")));
    EXPECT_FALSE(notifier->state().isScopeExpanded(QStringLiteral("B")));

    notifier->startPhaseReordering();
    EXPECT_EQ(notifier->reorderModeName(), QStringLiteral("phases"));
    EXPECT_TRUE(notifier->state().isScopeExpanded(QStringLiteral("A")));
    EXPECT_TRUE(notifier->state().isScopeExpanded(QStringLiteral("B")));
    // Switching straight from one mode to the other ends the forced expansion; only the phase mode
    // has it.
    notifier->startScopeReordering();
    EXPECT_FALSE(notifier->state().isScopeExpanded(QStringLiteral("A")));
    notifier->finishReordering();
    EXPECT_EQ(notifier->state().reorderMode, RoadmapReorderMode::none);
    // The mode is never stored.
    EXPECT_EQ(preferences->stored.value(QStringLiteral("p1")).expandedScopeIds, QSet<QString>{});
}

// B is not the first scope and so starts collapsed. The failing save must cost neither the
// expansion on screen nor the new phase: the error carries the exception's text, and the phase is
// still written, with "Phase 1" standing in for the empty name.
TEST_F(ScopesNotifierTest, AddingAPhaseToACollapsedScopeExpandsItFirstAndAFailedStoreShowsItsText) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    auto notifier = makeSettled();
    preferences->failSaves = true;

    await(notifier->addPhase(QStringLiteral("B"), std::nullopt, QString(), std::nullopt));
    EXPECT_TRUE(notifier->state().isScopeExpanded(QStringLiteral("B")));
    EXPECT_EQ(notifier->errorText(), QStringLiteral("The preferences box is full"));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM scope_phases WHERE scope_id = 'B'")), QStringLiteral("Phase 1"));
}

// Operations with a result hand the block's toast back and leave `error` alone; the others put
// it into `error`. Neither writes anything.
TEST_F(ScopesNotifierTest, AViewOnlyProjectRefusesEveryChange) {
    const ProjectScope a = scope(QStringLiteral("A"), 0);
    const ScopePhase a1 = phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    phase(QStringLiteral("a2"), QStringLiteral("A"), 1);
    scope(QStringLiteral("B"), 1);
    const ProjectVersion v1 = version(QStringLiteral("v1"), QStringLiteral("1.0"));
    auto notifier = makeSettled();
    viewOnly();

    using Op = std::function<QCoro::Task<std::optional<QString>>(ScopesNotifier &)>;
    // Brings operations without a result into the common signature. The nullopt it returns is not
    // compared with anything; for these cases the check is on the state's error. The closure holds
    // `op` and has to outlive the coroutine, which it does because `cases` owns it until after the
    // await.
    const auto silent = [](std::function<QCoro::Task<void>(ScopesNotifier &)> op) -> Op {
        return [op](ScopesNotifier &n) -> QCoro::Task<std::optional<QString>> {
            co_await op(n);
            co_return std::nullopt;
        };
    };
    // Wraps the reorders, which answer synchronously. The operation has already run when its
    // result is passed in here.
    const auto answered = [](std::optional<QString> value) -> QCoro::Task<std::optional<QString>> { co_return value; };
    struct Case {
        const char *name;
        Op op;
        // True when the refusal is the return value and the state's error must stay unset; false
        // when the refusal must appear in the error.
        bool returnsRefusal;
    };
    const std::vector<Case> cases{
        {"reorderPhases", [&](ScopesNotifier &n) { return answered(n.reorderPhases(QStringLiteral("A"), 0, 1)); }, true},
        {"reorderScopes", [&](ScopesNotifier &n) { return answered(n.reorderScopes(0, 1)); }, true},
        {"finishPhase", [&](ScopesNotifier &n) { return n.finishPhase(a1, std::nullopt); }, true},
        {"deletePhase", [&](ScopesNotifier &n) { return n.deletePhase(QStringLiteral("a1")); }, true},
        {"addVersion", [&](ScopesNotifier &n) { return n.addVersion(QStringLiteral("2.0"), std::nullopt); }, true},
        {"saveVersion",
         [&](ScopesNotifier &n) { return n.saveVersion(v1, std::nullopt, QStringLiteral("1.1"), std::nullopt); }, true},
        {"addScope", silent([](ScopesNotifier &n) { return n.addScope(QStringLiteral("C")); }), false},
        {"saveScope", silent([&](ScopesNotifier &n) { return n.saveScope(a, QStringLiteral("Renamed"), std::nullopt); }),
         false},
        {"deleteScope", silent([](ScopesNotifier &n) { return n.deleteScope(QStringLiteral("B")); }), false},
        {"addPhase", silent([](ScopesNotifier &n) {
             return n.addPhase(QStringLiteral("A"), std::nullopt, QStringLiteral("New"), std::nullopt);
         }),
         false},
        {"savePhase", silent([&](ScopesNotifier &n) {
             return n.savePhase(a1, false, std::nullopt, QStringLiteral("Renamed"), std::nullopt);
         }),
         false},
        {"reopenPhase", silent([](ScopesNotifier &n) { return n.reopenPhase(QStringLiteral("a1")); }), false},
        {"deleteVersion", [](ScopesNotifier &n) { return n.deleteVersion(QStringLiteral("v1")); }, true},
    };
    // Flattens the three tables into one text to compare before and after. The IFNULL calls
    // matter: joining with NULL gives NULL, and group_concat skips such rows, so a change in them
    // would go unnoticed.
    const auto snapshot = [&] {
        return read(*database, [](db::Connection &c) {
            return c.scalar(QStringLiteral(
                "SELECT group_concat(x, ';') FROM ("
                "SELECT id || name || sort_order || IFNULL(default_version_id, '') AS x FROM project_scopes UNION ALL "
                "SELECT id || name || sort_order || status || IFNULL(version_id, '') FROM scope_phases UNION ALL "
                "SELECT id || name || IFNULL(build_number, '') FROM versions)"));
        });
    };
    const db::SqlValue before = snapshot();

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the toast left by an earlier case would satisfy the check of the next one,
        // or break the check that the error is unset.
        notifier->clearError();
        const std::optional<QString> result = await(c.op(*notifier));
        if (c.returnsRefusal) {
            EXPECT_EQ(result, ProjectWriteBlock::kToast);
            EXPECT_EQ(notifier->state().error, std::nullopt);
        } else {
            EXPECT_EQ(notifier->state().error, ProjectWriteBlock::kToast);
        }
        // Looks at the notifier's own state after each case, since a reorder could show there
        // without ever reaching the database.
        EXPECT_EQ(ids(notifier->state().phasesOf(QStringLiteral("A"))), (QStringList{"a1@0", "a2@1"}));
    }
    EXPECT_EQ(snapshot(), before);
}

// The new order must be visible when the call returns, reach the table later, and cause no second
// movement when the stream reports it back.
TEST_F(ScopesNotifierTest, AnAcceptedPhaseReorderShowsAtOnceAndTheStoreEchoesIt) {
    scope(QStringLiteral("A"));
    phase(QStringLiteral("p1"), QStringLiteral("A"), 0);
    phase(QStringLiteral("p2"), QStringLiteral("A"), 1);
    phase(QStringLiteral("p3"), QStringLiteral("A"), 2);
    auto notifier = makeSettled();
    KeyedListModel *phases = notifier->phaseModel(QStringLiteral("A"));
    ASSERT_NE(phases, nullptr);
    QAbstractItemModelTester tester(phases, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A reorder has to arrive as moves. A reset or a removal would make a view drop its delegates,
    // and with them the row being dragged.
    QSignalSpy resets(phases, &QAbstractItemModel::modelReset);
    QSignalSpy removals(phases, &QAbstractItemModel::rowsRemoved);

    // The second index is the place the phase ends up in: moving 0 to 2 turns p1, p2, p3 into p2,
    // p3, p1, and the sort orders are renumbered from 0.
    EXPECT_EQ(notifier->reorderPhases(QStringLiteral("A"), 0, 2), std::nullopt);
    EXPECT_EQ(ids(notifier->state().phasesOf(QStringLiteral("A"))), (QStringList{"p2@0", "p3@1", "p1@2"}));
    EXPECT_EQ(keys(*phases), (QStringList{"p2", "p3", "p1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedPhaseOrder(QStringLiteral("A")) == QStringList{"p2", "p3", "p1"}; }, kHangLimitMs));

    // Works on the order already moved: index 0 is now p2, and moving it to 1 gives p3, p2, p1.
    EXPECT_EQ(notifier->reorderPhases(QStringLiteral("A"), 0, 1), std::nullopt);
    EXPECT_EQ(keys(*phases), (QStringList{"p3", "p2", "p1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedPhaseOrder(QStringLiteral("A")) == QStringList{"p3", "p2", "p1"}; }, kHangLimitMs));
    // The stream's echo of the same order moves nothing.
    settle(*notifier);
    EXPECT_EQ(keys(*phases), (QStringList{"p3", "p2", "p1"}));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(removals.count(), 0);

    // An old index outside the list does nothing; a new one past the end is clamped.
    EXPECT_EQ(notifier->reorderPhases(QStringLiteral("A"), 3, 0), std::nullopt);
    // With three phases, 99 becomes 2, so p3 goes from the front to the end and leaves p2, p1, p3.
    EXPECT_EQ(notifier->reorderPhases(QStringLiteral("A"), 0, 99), std::nullopt);
    EXPECT_EQ(keys(*phases), (QStringList{"p2", "p1", "p3"}));
}

// A subtask may not ship later than its parent. Moving a1 behind a2 would do that to the child, so
// the call returns a refusal and leaves the order alone.
TEST_F(ScopesNotifierTest, AReorderThatWouldShipASubtaskAfterItsParentIsRefusedAndNothingMoves) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    phase(QStringLiteral("a2"), QStringLiteral("A"), 1);
    phase(QStringLiteral("b1"), QStringLiteral("B"), 0);
    // The parent ships in a2, its subtask earlier, in a1.
    addTask(QStringLiteral("parent"), 1, QStringLiteral("Parent"), QStringLiteral("todo"), QStringLiteral("a2"));
    addChildTask(QStringLiteral("child"), 2, QStringLiteral("parent"), QStringLiteral("a1"));
    auto notifier = makeSettled();

    const std::optional<QString> refusal = notifier->reorderPhases(QStringLiteral("A"), 0, 1);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(notifier->state().error, std::nullopt) << "the caller shows it; in `error` too it showed twice";
    EXPECT_EQ(ids(notifier->state().phasesOf(QStringLiteral("A"))), (QStringList{"a1@0", "a2@1"}));
    // Parent in a2 moved to after b1 is fine for the subtask in a1: the scope reorder passes and clears the error.
    EXPECT_EQ(notifier->reorderScopes(0, 1), std::nullopt);
    EXPECT_EQ(notifier->state().error, std::nullopt);
    EXPECT_EQ(keys(*notifier->scopeModel()), (QStringList{"B", "A"}));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return integer(QStringLiteral("SELECT sort_order FROM project_scopes WHERE id = 'A'")) == 1;
    }, kHangLimitMs));
    // Moving a scope must leave the order of the phases inside it untouched.
    EXPECT_EQ(storedPhaseOrder(QStringLiteral("A")), (QStringList{"a1", "a2"}));
}

TEST_F(ScopesNotifierTest, SavingAVersionRefusesDuplicatesIgnoresBlankNamesAndClearsWhatIsNotGiven) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    // Carries a build number and a target date, so that clearing them later can be seen in the
    // row.
    auto withDate = ProjectVersion({.id = QStringLiteral("v2"), .projectId = QStringLiteral("p1"),
                                    .name = QStringLiteral("2.0"), .buildNumber = 3, .targetDate = at(5000),
                                    .createdAt = at(100), .updatedAt = at(100)});
    await(repository->saveVersion(withDate));
    auto notifier = makeSettled();

    // A blank name and a build number of 0 are both dropped without a message: the result is
    // nullopt, yet the stored name stays 2.0 even though the second call asked for 2.1.
    EXPECT_EQ(await(notifier->saveVersion(withDate, 3, QStringLiteral("   "), std::nullopt)), std::nullopt);
    EXPECT_EQ(await(notifier->saveVersion(withDate, 0, QStringLiteral("2.1"), std::nullopt)), std::nullopt);
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM versions WHERE id = 'v2'")), QStringLiteral("2.0"));

    // The name is trimmed before the duplicate check, so " 1.0 " collides with v1, and the message
    // shows the trimmed form.
    EXPECT_EQ(await(notifier->saveVersion(withDate, std::nullopt, QStringLiteral(" 1.0 "), std::nullopt)),
              QStringLiteral("Version 1.0 already exists"));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM versions WHERE id = 'v2'")), QStringLiteral("2.0"));

    // A version does not count as a duplicate of itself. The name stays, while the missing build
    // number and date are written as NULL, since nullopt means cleared here, not unchanged.
    EXPECT_EQ(await(notifier->saveVersion(withDate, std::nullopt, QStringLiteral(" 2.0 "), std::nullopt)), std::nullopt);
    EXPECT_EQ(integer(QStringLiteral("SELECT build_number FROM versions WHERE id = 'v2'")), std::nullopt);
    EXPECT_EQ(integer(QStringLiteral("SELECT target_date FROM versions WHERE id = 'v2'")), std::nullopt);
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM versions WHERE id = 'v2'")), QStringLiteral("2.0"));

    EXPECT_EQ(await(notifier->addVersion(QStringLiteral("1.0"), std::nullopt)),
              QStringLiteral("Version 1.0 already exists"));
    EXPECT_EQ(await(notifier->addVersion(QStringLiteral("3.0"), 7)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->versionModel()->count() == 3; }, kHangLimitMs));
    EXPECT_EQ(roleValue(*notifier->versionModel(), 2, "displayName"), QVariant(QStringLiteral("3.0+7")));
}

// The order is shown before it is stored, so a write that fails afterwards has to take the display
// back and report it.
TEST_F(ScopesNotifierTest, AReorderTheStoreRefusesPutsTheStoredOrderBackAndSaysSo) {
    scope(QStringLiteral("A"), 0);
    scope(QStringLiteral("B"), 1);
    auto notifier = makeSettled();
    // A temporary trigger in SQLite belongs to the connection that creates it, so it works here
    // only because the reorder is written on the same connection that exec uses. ABORT undoes the
    // failing update.
    exec(*database, QStringLiteral("CREATE TEMP TRIGGER refuse_order BEFORE UPDATE OF sort_order ON project_scopes "
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The call returns nullopt because the move is acceptable in itself; the failure comes later
    // and can only be told through the error.
    EXPECT_EQ(notifier->reorderScopes(0, 1), std::nullopt);
    EXPECT_EQ(keys(*notifier->scopeModel()), (QStringList{"B", "A"})) << "shown at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier->state().error.has_value(); }, kHangLimitMs));
    EXPECT_EQ(notifier->errorText(), ScopesNotifier::kReorderFailed);
    // Read as soon as the error appears, so the order must be restored by the time the error is
    // visible.
    EXPECT_EQ(keys(*notifier->scopeModel()), (QStringList{"A", "B"})) << "the stored order, not an unstored one";
}

TEST_F(ScopesNotifierTest, TwoVersionEditsAtOnceCannotBothTakeTheSameName) {
    const ProjectVersion one = version(QStringLiteral("v1"), QStringLiteral("1.0"));
    const ProjectVersion two = version(QStringLiteral("v2"), QStringLiteral("2.0"));
    auto notifier = makeSettled();
    // Both edits start before either writes: the duplicate check must run inside each write.
    auto first = notifier->saveVersion(one, std::nullopt, QStringLiteral("3.0"), std::nullopt);
    // QCoro tasks start running when they are created, so the second edit is under way before the
    // first has been awaited.
    auto second = notifier->saveVersion(two, std::nullopt, QStringLiteral("3.0"), std::nullopt);
    const std::optional<QString> a = await(std::move(first));
    const std::optional<QString> b = await(std::move(second));
    // Which of the two wins is left open. The test asks only that one is refused and that a single
    // row ends up with the name.
    EXPECT_NE(a.has_value(), b.has_value()) << "exactly one is refused";
    EXPECT_EQ(a.value_or(b.value_or(QString())), QStringLiteral("Version 3.0 already exists"));
    EXPECT_EQ(integer(QStringLiteral("SELECT COUNT(*) FROM versions WHERE name = '3.0'")), 1);
}

// Without a chosen version the phase's own version_id stays NULL, and its version is still found
// through the scope's default. Copying v1 into the phase would cut it off from later changes of
// that default.
TEST_F(ScopesNotifierTest, FinishingWithoutAChoiceKeepsThePhaseOnItsScopesDefault) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    scope(QStringLiteral("A"), 0, QStringLiteral("v1"));
    const ScopePhase a1 = phase(QStringLiteral("a1"), QStringLiteral("A"));
    auto notifier = makeSettled();

    EXPECT_EQ(await(notifier->finishPhase(a1, std::nullopt)), std::nullopt);
    EXPECT_EQ(text(QStringLiteral("SELECT version_id FROM scope_phases WHERE id = 'a1'")), std::nullopt);
    // `a1` is the copy from before the first call and still looks unfinished, so this answer has
    // to come from the stored row and not from the argument.
    EXPECT_EQ(await(notifier->finishPhase(a1, std::nullopt)), QStringLiteral("That phase is already finished"));
    EXPECT_EQ(notifier->errorText(), QString()) << "answered to the caller only";
    // Finishing a phase changes no row count, so settle() would not wait for it; the finish time
    // itself is awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return notifier->state().phases.size() == 1 && notifier->state().phases[0].finishedAt().has_value(); }, kHangLimitMs));
    ASSERT_TRUE(notifier->state().versionOf(notifier->state().phases[0]).has_value());
    EXPECT_EQ(notifier->state().versionOf(notifier->state().phases[0])->id(), QStringLiteral("v1"));
}

// The copy handed to saveScope is the baseline: a field is written only where the new value
// differs from that copy, not from the row.
TEST_F(ScopesNotifierTest, EditorsWriteOnlyWhatTheyChanged) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    const ProjectScope a = scope(QStringLiteral("A"), 0, QStringLiteral("v1"));
    auto notifier = makeSettled();
    // Sync renames the scope while the editor is open on the old copy.
    exec(*database, QStringLiteral("UPDATE project_scopes SET name = 'Synced' WHERE id = 'A'"));

    // The name matches the old copy, so the synced name survives. The version went from v1 to none
    // and is therefore cleared in the same save.
    await(notifier->saveScope(a, QStringLiteral("Scope A"), std::nullopt));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM project_scopes WHERE id = 'A'")), QStringLiteral("Synced"));
    EXPECT_EQ(text(QStringLiteral("SELECT default_version_id FROM project_scopes WHERE id = 'A'")), std::nullopt);
    // This name does differ from the copy, so it replaces the synced one, with its blanks trimmed.
    await(notifier->saveScope(a, QStringLiteral("  Launch "), QStringLiteral("v1")));
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM project_scopes WHERE id = 'A'")), QStringLiteral("Launch"));
}

// Stored names with blanks around them: an editor shows and gives back the name as stored, so
// comparing the trimmed text with the untrimmed one would rewrite the row at every save. Here sync
// renames each row while its editor is open; an untouched save must leave the row alone.
TEST_F(ScopesNotifierTest, AnUntouchedSaveWritesNothingAlsoForANameStoredWithBlanks) {
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    scope(QStringLiteral("A"), 0, QStringLiteral("v1"));
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    // The fixed updated_at of 5 serves as a marker in the three tables: a save that writes the row
    // would stamp it with the service's clock.
    exec(*database, QStringLiteral("UPDATE project_scopes SET name = '  Alpha ', updated_at = 5"));
    exec(*database, QStringLiteral("UPDATE scope_phases SET name = ' Build ', updated_at = 5"));
    exec(*database, QStringLiteral("UPDATE versions SET name = ' 1.0 ', updated_at = 5"));
    auto notifier = makeSettled();
    // The copies come from the notifier, so they hold the names with their blanks, as an open
    // editor would.
    const ProjectScope a = notifier->state().scopes.first();
    const ScopePhase a1 = notifier->state().phases.first();
    const ProjectVersion v1 = notifier->state().versions.first();
    now = now.addSecs(3600);

    struct Case {
        const char *table;
        std::function<void()> save;
    };
    // Each save hands back the fields of its own copy unchanged.
    const Case cases[] = {
        {"project_scopes", [&] { await(notifier->saveScope(a, a.name(), a.defaultVersionId())); }},
        {"scope_phases", [&] { await(notifier->savePhase(a1, !a1.deadline(), a1.deadline(), a1.name(), a1.versionId())); }},
        {"versions", [&] { ASSERT_EQ(await(notifier->saveVersion(v1, v1.buildNumber(), v1.name(), v1.targetDate())), std::nullopt); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        // Changes the name but leaves updated_at at 5, so "Synced@5" afterwards proves that the
        // save wrote neither. The table name is inserted as text because SQL cannot bind
        // identifiers.
        exec(*database, QStringLiteral("UPDATE %1 SET name = 'Synced'").arg(QLatin1String(c.table)));
        c.save();
        EXPECT_EQ(text(QStringLiteral("SELECT name || '@' || updated_at FROM %1").arg(QLatin1String(c.table))),
                  QStringLiteral("Synced@5"));
    }
}

// The task feature's phase source and the roadmap state list the roadmap the same way, also when
// rows tie on sort order and creation time.
TEST_F(ScopesNotifierTest, TheTaskFeaturesPhaseSourceAndTheStateShareOneRoadmapOrder) {
    // Scope y is inserted before x with the same sort order, and y2 before y1, so insertion order
    // would give a different list than the id does.
    scope(QStringLiteral("y"), 0);
    scope(QStringLiteral("x"), 0);
    phase(QStringLiteral("y2"), QStringLiteral("y"), 0);
    phase(QStringLiteral("y1"), QStringLiteral("y"), 0);
    phase(QStringLiteral("x1"), QStringLiteral("x"), 1);
    phase(QStringLiteral("x0"), QStringLiteral("x"), 0);
    auto notifier = makeSettled();

    const QList<PhaseRef> fromState = notifier->state().phaseRefs();
    QStringList order;
    for (const PhaseRef &ref : fromState)
        order.append(ref.id);
    // Ties go by id, for scopes as well as phases: x before y, and y1 before y2. Inside x the sort
    // orders decide, which puts x0 before x1 although it was added later.
    EXPECT_EQ(order, (QStringList{"x0", "x1", "y1", "y2"}));
    // Compares the complete references, so the two sources have to agree on more than the sequence
    // of ids.
    EXPECT_EQ(await(SqlRoadmapPhaseSource(database).phasesOf(QStringLiteral("p1"))), fromState);
    EXPECT_EQ(keys(*notifier->scopeModel()), (QStringList{"x", "y"}));
}

// QML must get the very object that the container holds. A second notifier for the same project
// would have its own error and reorder mode, and screens could disagree. An empty project id gives
// null.
TEST_F(ScopesNotifierTest, QmlReadsTheProjectsStateHolderFromItsEnginesContainer) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    QmlOnContainer qml(database, preferences);
    ProviderContainer &container = qml.container;
    QmlHarness &harness = qml.harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Scopes

Column {
    property ScopesNotifier notifier: ScopesNotifiers.of("p1")
    property ScopesNotifier none: ScopesNotifiers.of("")
    Repeater {
        model: notifier ? notifier.scopes : null
        delegate: Column {
            required property string scopeId
            required property bool expanded
            required property var phases
            objectName: "scope-" + scopeId + (expanded ? "-open" : "")
            Repeater {
                model: parent.phases
                delegate: Text {
                    required property string phaseId
                    required property string name
                    objectName: "phase-" + phaseId
                    text: name
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
)");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(harness.waitForItem(QStringLiteral("phase-a1")));
    // The delegate adds "-open" to its object name when its scope is expanded. A is the first
    // scope and nothing is stored, so it starts open.
    EXPECT_NE(harness.find(QStringLiteral("scope-A-open")), nullptr);
    EXPECT_EQ(root->property("notifier").value<QObject *>(), container.get(scopesNotifierProvider, QStringLiteral("p1")).get());
    EXPECT_EQ(root->property("none").value<QObject *>(), nullptr);

    // The member outlives its screens: a mode set through one reader is what the next one sees.
    container.read(scopesNotifierProvider, QStringLiteral("p1")).startScopeReordering();
    EXPECT_EQ(root->property("notifier").value<QObject *>()->property("reorderMode"), QVariant(QStringLiteral("scopes")));
}

// The request functions are the callback side of the operations: QML cannot await a task, so the
// refusal arrives as an argument of the function it passes in.
TEST_F(ScopesNotifierTest, QmlRunsOperationsAndHearsTheirAnswers) {
    scope(QStringLiteral("A"), 0);
    phase(QStringLiteral("a1"), QStringLiteral("A"), 0);
    version(QStringLiteral("v1"), QStringLiteral("1.0"));
    version(QStringLiteral("v2"), QStringLiteral("2.0"));
    QmlOnContainer qml(database, preferences);
    ProviderContainer &container = qml.container;
    QmlHarness &harness = qml.harness;
    QObject *root = harness.loadInline(R"(
import QtQuick
import Tovrin.Scopes

Item {
    property ScopesNotifier notifier: ScopesNotifiers.of("p1")
    property string answer: "unset"
    property string summary
    function addScope() { notifier.requestAddScope("  Beta ") }
    function addTaken() {
        notifier.requestAddVersion("1.0", null, function(refusal) { answer = refusal })
    }
    function describe() {
        notifier.requestDescribePhaseDeletion("a1", function(refusal, text) { answer = refusal; summary = text })
    }
    function reorderOutOfRange() { return notifier.requestReorderScopes(5, 0) }
}
)");
    ASSERT_NE(root, nullptr);
    ScopesNotifier &notifier = container.read(scopesNotifierProvider, QStringLiteral("p1"));
    // The container creates its notifier itself, without make(), so the streams have to be waited
    // for before an operation relies on them.
    settle(notifier);

    QMetaObject::invokeMethod(root, "addScope");
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.state().scopes.size() == 2; }, kHangLimitMs));
    // The blanks around "  Beta " are trimmed, and a new scope goes to the end of the order.
    EXPECT_EQ(notifier.state().orderedScopes().last().name(), QStringLiteral("Beta"));

    QMetaObject::invokeMethod(root, "addTaken");
    // The property starts as "unset" because an empty string is itself an answer and means that
    // nothing was refused.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("answer") != QStringLiteral("unset"); }, kHangLimitMs));
    EXPECT_EQ(root->property("answer"), QStringLiteral("Version 1.0 already exists"));

    QMetaObject::invokeMethod(root, "describe");
    // Waits for the summary, which the callback sets after the answer; once it is there, the
    // answer belongs to this call and no longer to the one before.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->property("summary").toString().isEmpty(); }, kHangLimitMs));
    EXPECT_EQ(root->property("answer"), QString());
    EXPECT_EQ(root->property("summary"), QStringLiteral("Nothing is assigned to it."));

    // A QML function without declared types returns a QVariant, and the return argument has to
    // match that. The reorder answers at once, without a callback, and index 5 lies outside the
    // two scopes, so nothing moves and the answer is empty.
    QVariant reordered;
    QMetaObject::invokeMethod(root, "reorderOutOfRange", Q_RETURN_ARG(QVariant, reordered));
    EXPECT_EQ(reordered, QString());
}

// The engine outlives the application scope here, so it must not keep pointing at a container that
// is gone.
TEST(StateContainerForQml, TheApplicationRootHandsItsContainerToItsEngineForAsLongAsItLives) {
    AppFixture app;
    ASSERT_TRUE(app.load());
    EXPECT_EQ(installedContainer(&app.ui.engine()), &app.scope->container());
    // The screens go first: what they show reads the container while they live.
    delete app.ui.root();
    EXPECT_EQ(installedContainer(&app.ui.engine()), &app.scope->container());
    // Dropping the scope has to take its container out of the engine, which is still alive and can
    // be asked.
    app.scope.reset();
    EXPECT_EQ(installedContainer(&app.ui.engine()), nullptr);
}

} // namespace
} // namespace tovrin::test
