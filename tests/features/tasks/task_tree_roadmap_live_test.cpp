#include "task_sheet_fixture.h"

#include <gtest/gtest.h>

#include "features/tasks/presentation/task_filter_state.h"

#include <QAbstractItemModelTester>
#include <QPointer>

using namespace tovrin;
using namespace tovrin::test;

// The project page open on Launch (Alpha, Beta open; Gamma finished) while the roadmap changes
// underneath it, as an edit in the roadmap tab or a sync would change it.
class RoadmapFollowedLive : public TaskSheetFixture {
public:
    // The composer's bars show while its field has focus.
    void focusComposer() {
        ui->click("task-quick-add-field");
        ASSERT_TRUE(ui->waitFor([&] { return item("task-quick-add-field")->hasActiveFocus(); }));
    }
    QStringList composerPhaseIds() const {
        QStringList ids;
        for (const PhaseRef &phase : pageTree->composerPhases())
            ids.append(phase.id);
        return ids;
    }
    bool offered(const QString &phaseId) const {
        QQuickItem *chip = item("composer-phase-" + phaseId);
        QQuickItem *filter = item("task-phase-filter-" + phaseId);
        return chip && chip->isVisible() && filter && filter->isVisible();
    }
    bool gone(const QString &phaseId) const {
        return !item("composer-phase-" + phaseId) && !item("task-phase-filter-" + phaseId);
    }
};

TEST_F(RoadmapFollowedLive, AddedRenamedFinishedAndReopenedPhasesShowAtOnce) {
    ASSERT_TRUE(load());
    focusComposer();
    ASSERT_TRUE(ui->waitFor([&] { return offered("alpha") && offered("beta"); }));
    EXPECT_TRUE(gone("gamma")) << "a finished phase takes no new tasks";
    EXPECT_EQ(composerPhaseIds(), (QStringList{"alpha", "beta"}));

    exec(*db, QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, sort_order, created_at, updated_at) "
                             "VALUES ('delta', 's1', 'Delta', 9, 0, 0)"));
    ASSERT_TRUE(ui->waitFor([&] { return offered("delta"); })) << "added";
    EXPECT_EQ(prop("composer-phase-delta", "label"), "Launch · Delta");
    EXPECT_EQ(composerPhaseIds(), (QStringList{"alpha", "beta", "delta"}));

    exec(*db, QStringLiteral("UPDATE scope_phases SET name = 'Delta two' WHERE id = 'delta'"));
    ASSERT_TRUE(ui->waitFor([&] { return prop("composer-phase-delta", "label") == "Launch · Delta two"; })) << "renamed";
    EXPECT_EQ(prop("task-phase-filter-delta", "label"), "Launch · Delta two");

    // Chosen in the composer, then finished elsewhere: the choice goes with the chip.
    pageTree->toggleComposerPhase(QStringLiteral("alpha"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().composerPhaseId == QStringLiteral("alpha"); }));
    exec(*db, QStringLiteral("UPDATE scope_phases SET status = 'finished', finished_at = 1 WHERE id = 'alpha'"));
    ASSERT_TRUE(ui->waitFor([&] { return gone("alpha"); })) << "finished";
    EXPECT_FALSE(pageTree->state().composerPhaseId.has_value());
    EXPECT_EQ(pageTree->phases().size(), 4) << "the rule still knows every phase";

    exec(*db, QStringLiteral("UPDATE scope_phases SET status = 'active', finished_at = NULL WHERE id = 'gamma'"));
    ASSERT_TRUE(ui->waitFor([&] { return offered("gamma"); })) << "reopened";
    EXPECT_EQ(composerPhaseIds(), (QStringList{"beta", "gamma", "delta"}));
}

// Status names are read as the roadmap reads them: an unknown one counts as planned, so open.
TEST_F(RoadmapFollowedLive, AnUnknownStatusNameCountsAsOpen) {
    exec(*db, QStringLiteral("UPDATE scope_phases SET status = 'someday' WHERE id = 'beta'"));
    ASSERT_TRUE(load());
    focusComposer();
    ASSERT_TRUE(ui->waitFor([&] { return offered("beta"); }));
    const QList<PhaseRef> phases = pageTree->phases();
    ASSERT_EQ(phases.size(), 3);
    EXPECT_EQ(phases[1].status, DeliveryStatus::planned);
    EXPECT_EQ(phases[2].status, DeliveryStatus::finished);
}

// A phase row this version cannot read (a place in the order that is no number) is no roadmap
// without it: the filter bar says the phases could not be read, and once the row reads again
// every phase is offered.
TEST_F(RoadmapFollowedLive, APhaseRowThatCannotBeReadIsToldNotLeftOut) {
    exec(*db, QStringLiteral("UPDATE scope_phases SET sort_order = 'first' WHERE id = 'beta'"));
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return item("task-phase-filter-load") && item("task-phase-filter-load")->isVisible(); }));
    EXPECT_EQ(pageTree->phasesLoad(), LoadState::Failed);

    exec(*db, QStringLiteral("UPDATE scope_phases SET sort_order = 1 WHERE id = 'beta'"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->phasesLoad() == LoadState::Ready; }));
    focusComposer();
    ASSERT_TRUE(ui->waitFor([&] { return offered("alpha") && offered("beta"); }));
    EXPECT_FALSE(item("task-phase-filter-load")->isVisible());
}

// A filter on a phase that finishes meanwhile: the bar stays, its chip goes, and "All" clears it.
TEST_F(RoadmapFollowedLive, AFilterOnAPhaseThatFinishedCanStillBeCleared) {
    exec(*db, QStringLiteral("UPDATE scope_phases SET status = 'finished', finished_at = 1 WHERE id = 'beta'"));
    ASSERT_TRUE(load());
    const QString inAlpha = seedTask(QStringLiteral("In alpha"), std::nullopt, QStringLiteral("alpha"));
    const QString loose = seedTask(QStringLiteral("Loose"));
    ASSERT_TRUE(ui->waitForItem("task-phase-filter-alpha"));
    ui->settle(50);
    ui->click("task-phase-filter-alpha");
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().phaseFilter == QStringLiteral("alpha"); }));

    exec(*db, QStringLiteral("UPDATE scope_phases SET status = 'finished', finished_at = 1 WHERE id = 'alpha'"));
    ASSERT_TRUE(ui->waitFor([&] { return !item("task-phase-filter-alpha"); }));
    EXPECT_TRUE(item("task-phase-filter-bar")->isVisible()) << "no open phase left, but a filter holds";
    EXPECT_EQ(idsOf(pageTree->state().visible()), QStringList{inAlpha});
    EXPECT_EQ(prop("task-phase-filter-all", "selected"), "false");

    ui->settle(50);
    ui->click("task-phase-filter-all");
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().phaseFilter.has_value(); }));
    EXPECT_EQ(idsOf(pageTree->state().visible()), (QStringList{inAlpha, loose}));
    ASSERT_TRUE(ui->waitFor([&] { return !item("task-phase-filter-bar")->isVisible(); }))
        << "nothing left to filter by";
}

// The chips of the composer and the filter bars are kept across deliveries: a change to one
// phase or tag updates its chip in place instead of making every chip again.
TEST_F(RoadmapFollowedLive, ChipsOfTheComposerAndTheFiltersSurviveADelivery) {
    const auto tag = await(service->createTag(0xff336699u, QStringLiteral("bug"), QStringLiteral("p1")));
    ASSERT_TRUE(tag);
    ASSERT_TRUE(load());
    QAbstractItemModelTester composerPhases(pageTree->composerPhaseModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester composerTags(pageTree->composerTagModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    focusComposer();
    ASSERT_TRUE(ui->waitFor([&] { return offered("alpha") && offered("beta"); }));
    const QStringList chips{"composer-phase-beta", "task-phase-filter-beta", "composer-tag-" + tag->id(),
                            "task-tag-filter-" + tag->id()};
    ASSERT_TRUE(ui->waitFor([&] { return item(chips[2]) && item(chips[3]); }));
    TaskFilterState *filters = nullptr;
    for (QQuickItem *up = item(chips[1]); up && !filters; up = up->parentItem())
        filters = up->findChild<TaskFilterState *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(filters, nullptr);
    QAbstractItemModelTester filterPhases(filters->phaseModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester filterTags(filters->tagModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QList<QPointer<QQuickItem>> before;
    for (const QString &name : chips)
        before.append(item(name));

    exec(*db, QStringLiteral("UPDATE scope_phases SET name = 'Beta two' WHERE id = 'beta'"));
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-phase-filter-beta", "label") == "Launch · Beta two"; }));
    EXPECT_EQ(prop("composer-phase-beta", "label"), "Launch · Beta two");
    pageTree->toggleComposerTag(tag->id());
    ASSERT_TRUE(ui->waitFor([&] { return prop(chips[2], "selected") == "true"; }));
    for (qsizetype i = 0; i < chips.size(); ++i)
        EXPECT_EQ(item(chips[i]), before[i].data()) << chips[i].toStdString() << " was made again";
}
