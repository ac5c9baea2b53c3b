// The model check of the whole sync (sync_model.h) on a few seeds, each its own test so that they
// run side by side. bench/sync_model_check.sh runs hundreds through SeedsFromTheEnvironment.
#include "sync_model.h"

#include <iostream>

namespace tovrin {
namespace {

using test::SyncModel;

// What a suite seed is there for: each reaches what it claims, or it no longer shows it.
enum Reaches : unsigned {
    kCutPulls = 1,
    kProjectDeletions = 2,
    kMoves = 4,
    kListActions = 8,
    // Two devices' moves that would have nested a task inside itself.
    kCrossedMoves = 16,
    // A row the account held deleted made live again, by a change made before the deletion
    // arrived or by "Apply mine again".
    kUndoneDeletions = 32,
    // Most pulls of the run cut at their page limit.
    kMostlyCut = 64,
};

// The draws the first suite seeds were picked with: pages of 2 records, a cycle on every step
// that draws one (cut pulls are few), 260 steps.
SyncModel::Options firstDraws() { return SyncModel::Options{260, 2, 100}; }

struct SuiteSeed {
    const char *name;
    quint32 seed;
    SyncModel::Options options;
    unsigned reaches;
};

// A seed draws the same run every time, on a quiet machine or a loaded one. Seeds that still
// break a rule (the bench lists them) join the suite as their faults are mended; each was seen
// breaking a rule with one of the mends it names taken out.
const SuiteSeed kSeeds[] = {
    // Cut pulls, project deletions, moves, list actions and restarts, as first drawn.
    {"Seed10", 10, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    // A project brought back by a member's edit.
    {"Seed13", 13, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    // A push the account half takes.
    {"Seed36", 36, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    {"Seed52", 52, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    // A change refused at the account's revision, and a move of a task to the parent it has,
    // which wrote its subtasks unchanged and sent one back over its project's deletion.
    {"Seed63", 63, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    // Rows kept in the archive that the account never had or deleted too.
    {"Seed80", 80, firstDraws(), kCutPulls | kProjectDeletions | kMoves | kListActions},
    // A number reservation held back for the pull's end, which brought a deleted project back.
    {"Seed116", 116, firstDraws(), kCutPulls | kProjectDeletions | kListActions},
    // A checklist item put back with its task "applied again" after the account deleted both.
    {"Seed9079", 9079, firstDraws(), kProjectDeletions | kListActions | kUndoneDeletions},
    // Crossed moves (two devices each putting one task under the other) while the stand-in took a
    // push over the account's copy at the same revision; it no longer draws them since.
    {"Seed30", 30, firstDraws(), kMoves},
    // Most pulls cut: bookkeeping held back until a pull reaches the account's end (a project's
    // name put back by bookkeeping sent after a cut pull).
    {"CutSeed11", 11, SyncModel::Options{}, kCutPulls | kMostlyCut | kMoves | kListActions | kUndoneDeletions},
    {"CutSeed13", 13, SyncModel::Options{}, kCutPulls | kMostlyCut | kProjectDeletions | kMoves | kListActions | kUndoneDeletions},
    // Crossed moves: the account holds a loop until a device sends where its task stood. Seed 2
    // drew them until a move to the parent a task has stopped writing anything; seed 8 draws them
    // since.
    {"CutSeed2", 2, SyncModel::Options{}, kCutPulls | kMostlyCut | kMoves | kListActions},
    {"CutSeed8", 8, SyncModel::Options{}, kCutPulls | kMostlyCut | kMoves | kListActions | kCrossedMoves},
};

void PrintTo(const SuiteSeed &s, std::ostream *os) { *os << "seed " << s.seed << ", pages of " << s.options.pageSize; }

class SyncModelCheck : public ::testing::TestWithParam<SuiteSeed> {};

TEST_P(SyncModelCheck, KeepsEveryRule) {
    const SuiteSeed &s = GetParam();
    SyncModel model(s.seed, s.options);
    model.run();
    EXPECT_TRUE(model.violations().isEmpty()) << model.report().toStdString();
    // The seed reaches what the rules are about.
    const SyncModel::Drawn &d = model.drawn();
    EXPECT_GT(d.taskDeletions, 0);
    EXPECT_GT(d.restarts, 0);
    EXPECT_GT(d.offlineSpans, 0);
    EXPECT_GT(d.faults, 0);
    const std::pair<Reaches, int> reached[] = {
        {kCutPulls, d.cutPulls},
        {kProjectDeletions, d.projectDeletions},
        {kMoves, d.moves},
        {kListActions, d.reapplied + d.dismissed},
        {kCrossedMoves, d.movesNotTaken + d.loopsAtTheAccount},
        {kUndoneDeletions, d.revived},
        // Against the cycles the model ran before quiet, which pull what the others sent.
        {kMostlyCut, 2 * d.cutPulls > d.cycles - d.quietCycles ? 1 : 0},
    };
    for (const auto &[what, count] : reached)
        if (s.reaches & what)
            EXPECT_GT(count, 0) << "the seed no longer reaches what it is in the suite for (" << unsigned(what) << ")";
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyncModelCheck, ::testing::ValuesIn(kSeeds), [](const auto &info) { return std::string(info.param.name); });

// TOVRIN_SYNC_MODEL_SEEDS="first-last" (or one seed): each seed's verdict on its own line,
// "model seed N: ok" or "model seed N: broke R1,R2" followed by what broke them.
TEST(SyncModelSeeds, SeedsFromTheEnvironment) {
    const QString range = qEnvironmentVariable("TOVRIN_SYNC_MODEL_SEEDS");
    if (range.isEmpty())
        GTEST_SKIP() << "TOVRIN_SYNC_MODEL_SEEDS is not set";
    const quint32 first = range.section(u'-', 0, 0).toUInt();
    const quint32 last = range.contains(u'-') ? range.section(u'-', 1, 1).toUInt() : first;
    const int steps = qEnvironmentVariableIntValue("TOVRIN_SYNC_MODEL_STEPS");
    const int page = qEnvironmentVariableIntValue("TOVRIN_SYNC_MODEL_PAGE");
    const int cycles = qEnvironmentVariableIntValue("TOVRIN_SYNC_MODEL_CYCLE_PERCENT");
    QStringList broken;
    for (quint32 seed = first; seed <= last; ++seed) {
        SyncModel::Options options;
        if (steps > 0)
            options.steps = steps;
        if (page > 0)
            options.pageSize = page;
        if (cycles > 0)
            options.cyclePercent = cycles;
        SyncModel model(seed, options);
        model.run();
        const SyncModel::Drawn &d = model.drawn();
        const QString drawn = QStringLiteral(" (cycles %1 (%10 at quiet), cut pulls %2, restarts %3, project deletions %4, re-applied %5, dismissed %6, revived by a member's edit %7, revived %8, moves not taken %9, loops at the account %11)")
                                  .arg(d.cycles)
                                  .arg(d.cutPulls)
                                  .arg(d.restarts)
                                  .arg(d.projectDeletions)
                                  .arg(d.reapplied)
                                  .arg(d.dismissed)
                                  .arg(d.revivedByAnEdit)
                                  .arg(d.revived)
                                  .arg(d.movesNotTaken)
                                  .arg(d.quietCycles)
                                  .arg(d.loopsAtTheAccount);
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
