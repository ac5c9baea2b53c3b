// The model check of the whole sync (sync_model.h) on a few seeds, each its own test so that they
// run side by side. bench/sync_model_check.sh runs hundreds through SeedsFromTheEnvironment.
#include "sync_model.h"

#include <iostream>

namespace tovrin {
namespace {

using test::SyncModel;

// Seeds whose runs cut pulls at their page limit, delete projects, tasks with their subtasks and
// phases, move tasks, re-apply and dismiss listed changes, and restart devices.
// A seed draws the same run every time. Seeds that still break a rule (the bench lists them)
// join the suite as their faults are mended.
constexpr quint32 kSeeds[] = {10, 13, 36, 52, 63, 80};

class SyncModelCheck : public ::testing::TestWithParam<quint32> {};

TEST_P(SyncModelCheck, KeepsEveryRule) {
    SyncModel model(GetParam(), {});
    model.run();
    EXPECT_TRUE(model.violations().isEmpty()) << model.report().toStdString();
    // The seed reaches what the rules are about.
    const SyncModel::Drawn &d = model.drawn();
    EXPECT_GT(d.cutPulls, 0);
    EXPECT_GT(d.projectDeletions, 0);
    EXPECT_GT(d.taskDeletions, 0);
    EXPECT_GT(d.moves, 0);
    EXPECT_GT(d.restarts, 0);
    EXPECT_GT(d.offlineSpans, 0);
    EXPECT_GT(d.faults, 0);
    EXPECT_GT(d.reapplied + d.dismissed, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncModelCheck, ::testing::ValuesIn(kSeeds),
                         [](const auto &info) { return "Seed" + std::to_string(info.param); });

// TOVRIN_SYNC_MODEL_SEEDS="first-last" (or one seed): each seed's verdict on its own line,
// "model seed N: ok" or "model seed N: broke R1,R2" followed by what broke them.
TEST(SyncModelSeeds, SeedsFromTheEnvironment) {
    const QString range = qEnvironmentVariable("TOVRIN_SYNC_MODEL_SEEDS");
    if (range.isEmpty())
        GTEST_SKIP() << "TOVRIN_SYNC_MODEL_SEEDS is not set";
    const quint32 first = range.section(u'-', 0, 0).toUInt();
    const quint32 last = range.contains(u'-') ? range.section(u'-', 1, 1).toUInt() : first;
    const int steps = qEnvironmentVariableIntValue("TOVRIN_SYNC_MODEL_STEPS");
    QStringList broken;
    for (quint32 seed = first; seed <= last; ++seed) {
        SyncModel::Options options;
        if (steps > 0)
            options.steps = steps;
        SyncModel model(seed, options);
        model.run();
        const SyncModel::Drawn &d = model.drawn();
        const QString drawn = QStringLiteral(" (cycles %1, cut pulls %2, restarts %3, project deletions %4, re-applied %5, dismissed %6, revived by a member's edit %7)")
                                  .arg(d.cycles)
                                  .arg(d.cutPulls)
                                  .arg(d.restarts)
                                  .arg(d.projectDeletions)
                                  .arg(d.reapplied)
                                  .arg(d.dismissed)
                                  .arg(d.revivedByAnEdit);
        if (model.violations().isEmpty()) {
            std::cout << "model seed " << seed << ": ok" << drawn.toStdString() << std::endl;
            continue;
        }
        QStringList rules = model.rulesBroken().values();
        rules.sort();
        broken << QString::number(seed);
        std::cout << "model seed " << seed << ": broke " << rules.join(u',').toStdString() << drawn.toStdString() << '\n'
                  << model.report().toStdString() << std::endl;
        if (!model.traced().isEmpty())
            std::cout << model.traced().join(u'\n').toStdString() << std::endl;
    }
    EXPECT_TRUE(broken.isEmpty()) << "seeds that broke a rule: " << broken.join(u' ').toStdString();
}

} // namespace
} // namespace tovrin
