/*
 * Checks the rules for which phase a task may ship in, by comparing the exact text
 * PhaseOrderUsecases gives back. A returned string is the reason for a refusal or the question
 * before a move, and an empty optional means there is nothing to say. What counts as earlier or
 * later is the place of a phase in the list passed to the call, so several cases hand in shortened
 * or reordered lists. Tasks are built from a single number, which keeps their ids and the keys in
 * the expected sentences in step.
 */
#include "features/tasks/domain/phase_order_usecases.h"

#include "task_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tovrin {
namespace {

using Answer = std::optional<QString>;

// The three values are the id, the phase name and the scope name, which label() puts in front of
// the phase name.
const PhaseRef p1{QStringLiteral("p1"), QStringLiteral("P1"), QStringLiteral("A")};
const PhaseRef p2{QStringLiteral("p2"), QStringLiteral("P2"), QStringLiteral("A")};
const PhaseRef p3{QStringLiteral("p3"), QStringLiteral("P3"), QStringLiteral("B")};
// Index is shipping order here: p1 is 0, p2 is 1, p3 is 2. It has to stand below the three phases,
// because constants in one file are initialised from top to bottom and this list copies them.
const QList<PhaseRef> roadmap{p1, p2, p3};

// Task TVK-n-abc with id tn.
Task numbered(int n, const std::optional<Task> &parent = std::nullopt, std::optional<QString> phase = std::nullopt) {
    // The parent goes in as a whole task, since the child takes its parent id and path from it.
    // Parents therefore have to be built before their children.
    Task::Fields f = test::task(QStringLiteral("t") + QString::number(n), parent, 0, std::move(phase)).fields();
    // The number is set on a copy of the fields and a second Task is made from that copy, so the
    // id t2 and the key TVK-2-abc come from the same n.
    f.number = n;
    return Task(std::move(f));
}

// The label is that of the parent's phase, not of the phase asked for. fromUtf8 matters because
// the labels hold a dot that takes two bytes in UTF-8 and would become two characters if read as
// Latin-1.
QString parentSentence(const char *task, const char *parent, const char *label) {
    return QString::fromUtf8(task) + QStringLiteral(" sits under ") + QString::fromUtf8(parent) +
           QStringLiteral(", which ships in ") + QString::fromUtf8(label) +
           QStringLiteral(". A subtask cannot ship later than the task it belongs to.");
}

// The label is that of the descendant's own phase. The task named second is the one being moved,
// even when other tasks lie between the two, as with TVK-3 under TVK-1.
QString descendantSentence(const char *descendant, const char *task, const char *label) {
    return QString::fromUtf8(descendant) + QStringLiteral(" is under ") + QString::fromUtf8(task) +
           QStringLiteral(" and ships in ") + QString::fromUtf8(label) +
           QStringLiteral(", which is later. Move it first, or choose a phase no earlier than that one.");
}

TEST(PhaseRefLabels, ScopeAndPhaseWithADotOrABullet) {
    EXPECT_EQ(p2.label(), QStringLiteral("A \u00B7 P2"));
    EXPECT_EQ(p2.pickerLabel(), QStringLiteral("A \u2022 P2"));
    EXPECT_EQ(p2.label().toUtf8(), QByteArray("A \xC2\xB7 P2"));
    EXPECT_EQ(p2.pickerLabel().toUtf8(), QByteArray("A \xE2\x80\xA2 P2"));
}

// Every sentence of the rule, byte for byte, and the cases where it stays silent. Roadmap order
// A · P1, A · P2, B · P3.
TEST(PhaseOrderRule, Sentences) {
    const QString id1 = QStringLiteral("t1");
    const QString id2 = QStringLiteral("t2");
    const QString inP1 = QStringLiteral("p1");
    const QString inP2 = QStringLiteral("p2");
    const QString inP3 = QStringLiteral("p3");

    // Parent TVK-1 in A · P2 with its child TVK-2 (no phase).
    const Task parentInP2 = numbered(1, std::nullopt, inP2);
    // The parent sits at index 1, so for TVK-2 a move to index 2 is refused while 0 and 1 pass.
    const QList<Task> childFree{parentInP2, numbered(2, parentInP2)};
    // The same with TVK-2 in B · P3, as sync may bring it.
    const QList<Task> childInP3{parentInP2, numbered(2, parentInP2, inP3)};
    // TVK-1 without a phase over TVK-2; TVK-3 in B · P3 under TVK-2.
    const Task bare = numbered(1);
    // TVK-3 is built on this task, which makes it a grandchild of TVK-1. Neither task above it has
    // a phase, so a search that stops at direct children would miss the conflict.
    const Task middle = numbered(2, bare);
    const QList<Task> deep{bare, middle, numbered(3, middle, inP3)};
    // TVK-1 over TVK-2 in A · P2 and, below it, TVK-3 in B · P3.
    const Task middleInP2 = numbered(2, bare, inP2);
    // One list serves two cases. For a move of TVK-1 to A · P1 both descendants are later and the
    // first is named; for a move to A · P2 only TVK-3 is still later.
    const QList<Task> twoLater{bare, middleInP2, numbered(3, middleInP2, inP3)};
    // A dragged task TVK-5 in A · P2 with its child TVK-6 in B · P3; parents TVK-7 in A · P1,
    // TVK-8 in B · P3, TVK-9 without a phase.
    const Task dragged = numbered(5, std::nullopt, inP2);
    const QList<Task> dropScene{dragged, numbered(6, dragged, inP3), numbered(7, std::nullopt, inP1),
                                numbered(8, std::nullopt, inP3), numbered(9)};
    const Task dependsOnNothing = numbered(4);
    // Adding lists makes a new one, so dropScene keeps its five tasks for the other drag cases.
    const QList<Task> withUnphased = dropScene + QList<Task>{dependsOnNothing};

    // Wrapping each call in a function lets four different use cases share one table. The lambdas
    // capture the lists above by reference, so they may only run inside this test, as the loop at
    // the end does.
    struct Case {
        const char *name;
        std::function<Answer()> ask;
        Answer expected;
    } cases[] = {
        // Parent test.
        {"child into a phase after its parent's",
         [&] { return PhaseOrderUsecases::refusal(inP3, roadmap, id2, childFree); },
         parentSentence("TVK-2-abc", "TVK-1-abc", "A \u00B7 P2")},
        {"child into a phase before its parent's",
         [&] { return PhaseOrderUsecases::refusal(inP1, roadmap, id2, childFree); }, std::nullopt},
        {"child into its parent's phase",
         [&] { return PhaseOrderUsecases::refusal(inP2, roadmap, id2, childFree); }, std::nullopt},
        {"clearing the phase", [&] { return PhaseOrderUsecases::refusal(std::nullopt, roadmap, id2, childFree); },
         std::nullopt},
        {"a phase not in the roadmap",
         [&] { return PhaseOrderUsecases::refusal(QStringLiteral("gone"), roadmap, id2, childFree); }, std::nullopt},
        {"a task not in the list",
         [&] { return PhaseOrderUsecases::refusal(inP3, roadmap, QStringLiteral("gone"), childFree); }, std::nullopt},
        {"parent without a phase",
         [&] { return PhaseOrderUsecases::refusal(inP3, roadmap, QStringLiteral("t2"), deep); }, std::nullopt},
        {"parent's phase outside the list",
         [&] { return PhaseOrderUsecases::refusal(inP3, {p1, p3}, id2, childFree); }, std::nullopt},
        // Descendant test.
        {"parent into a phase before its child's",
         [&] { return PhaseOrderUsecases::refusal(inP1, roadmap, id1, childInP3); },
         descendantSentence("TVK-2-abc", "TVK-1-abc", "B \u00B7 P3")},
        {"parent into its child's phase",
         [&] { return PhaseOrderUsecases::refusal(inP3, roadmap, id1, childInP3); }, std::nullopt},
        {"a descendant nested deeper",
         [&] { return PhaseOrderUsecases::refusal(inP1, roadmap, id1, deep); },
         descendantSentence("TVK-3-abc", "TVK-1-abc", "B \u00B7 P3")},
        {"the first later descendant in list order",
         [&] { return PhaseOrderUsecases::refusal(inP1, roadmap, id1, twoLater); },
         descendantSentence("TVK-2-abc", "TVK-1-abc", "A \u00B7 P2")},
        {"only descendants later than the target count",
         [&] { return PhaseOrderUsecases::refusal(inP2, roadmap, id1, twoLater); },
         descendantSentence("TVK-3-abc", "TVK-1-abc", "B \u00B7 P3")},
        // Move confirmation.
        {"one task already in a phase",
         [&] { return PhaseOrderUsecases::moveConfirmation({numbered(2, std::nullopt, inP1)}, roadmap); },
         QStringLiteral("TVK-2-abc is in A \u00B7 P1. A task can only be in one phase, so it will move out of that one.")},
        {"two of three tasks already in phases",
         [&] {
             // TVK-2 has no phase and is left out of the count, which gives 2 of 3. With several
             // tasks the sentence gives a number, whereas for a single task it names the key and
             // the phase.
             return PhaseOrderUsecases::moveConfirmation(
                 {numbered(1, std::nullopt, inP1), numbered(2), numbered(3, std::nullopt, inP3)}, roadmap);
         },
         QStringLiteral("2 of these are already in another phase. A task can only be in one phase, so they will move "
                        "out of the ones they are in.")},
        {"tasks without phases", [&] { return PhaseOrderUsecases::moveConfirmation({numbered(1), numbered(2)}, roadmap); },
         std::nullopt},
        {"a task in a phase outside the list",
         [&] { return PhaseOrderUsecases::moveConfirmation({numbered(1, std::nullopt, inP3)}, {p1, p2}); },
         std::nullopt},
        // Proposed phase orders: TVK-4 in A · P1 under TVK-3 in A · P2, and the reverse.
        {"phases of a scope swapped",
         [&] {
             // In the proposed order p2 is at 0 and p1 at 1, so the child now ships after its
             // parent although neither task was touched.
             const Task parent = numbered(3, std::nullopt, inP2);
             return PhaseOrderUsecases::validatePhaseOrder({p2, p1, p3}, {parent, numbered(4, parent, inP1)});
         },
         parentSentence("TVK-4-abc", "TVK-3-abc", "A \u00B7 P2")},
        {"the order unchanged",
         [&] {
             // The same pair in the current order: parent at 1, child at 0, so there is no
             // conflict.
             const Task parent = numbered(3, std::nullopt, inP2);
             return PhaseOrderUsecases::validatePhaseOrder(roadmap, {parent, numbered(4, parent, inP1)});
         },
         std::nullopt},
        {"scopes swapped, child under a parent of the later scope",
         [&] {
             // p3 moves to index 0 and p1 to 1, which puts the child one place behind its parent.
             const Task parent = numbered(3, std::nullopt, inP3);
             return PhaseOrderUsecases::validatePhaseOrder({p3, p1, p2}, {parent, numbered(4, parent, inP1)});
         },
         parentSentence("TVK-4-abc", "TVK-3-abc", "B \u00B7 P3")},
        {"scopes swapped, child in the scope moved first",
         [&] {
             // The reverse: in the roadmap this child, at 2, is later than its parent at 0. The
             // proposed order puts them at 0 and 1, and only the proposed order is judged.
             const Task parent = numbered(3, std::nullopt, inP1);
             return PhaseOrderUsecases::validatePhaseOrder({p3, p1, p2}, {parent, numbered(4, parent, inP3)});
         },
         std::nullopt},
        {"a child whose phase left the list",
         [&] {
             // p1 is not in the proposed list, so the child has no position to compare and the
             // rule stays silent.
             const Task parent = numbered(3, std::nullopt, inP2);
             return PhaseOrderUsecases::validatePhaseOrder({p2, p3}, {parent, numbered(4, parent, inP1)});
         },
         std::nullopt},
        // Nesting by drag: TVK-5 (A · P2) with its child TVK-6 (B · P3) dropped under another task.
        {"nested under a task of an earlier phase",
         [&] { return PhaseOrderUsecases::nestRefusal(QStringLiteral("t5"), QStringLiteral("t7"), roadmap, dropScene); },
         parentSentence("TVK-5-abc", "TVK-7-abc", "A \u00B7 P1")},
        {"nested under a task of a later phase, child later still",
         [&] { return PhaseOrderUsecases::nestRefusal(QStringLiteral("t5"), QStringLiteral("t8"), roadmap, dropScene); },
         std::nullopt},
        {"nested under a task without a phase",
         [&] { return PhaseOrderUsecases::nestRefusal(QStringLiteral("t5"), QStringLiteral("t9"), roadmap, dropScene); },
         std::nullopt},
        {"a task without a phase nested under an early one",
         [&] {
             // TVK-4 has neither a phase nor children, so nothing can be later than the new
             // parent's phase.
             return PhaseOrderUsecases::nestRefusal(QStringLiteral("t4"), QStringLiteral("t7"), roadmap, withUnphased);
         },
         std::nullopt},
        {"a child moved out of its subtree to an earlier parent",
         [&] { return PhaseOrderUsecases::nestRefusal(QStringLiteral("t6"), QStringLiteral("t7"), roadmap, dropScene); },
         parentSentence("TVK-6-abc", "TVK-7-abc", "A \u00B7 P1")},
        {"moved to the top level",
         [&] { return PhaseOrderUsecases::nestRefusal(QStringLiteral("t6"), std::nullopt, roadmap, dropScene); },
         std::nullopt},
        {"a parent that is not in the list",
         [&] {
             return PhaseOrderUsecases::nestRefusal(QStringLiteral("t5"), QStringLiteral("gone"), roadmap, dropScene);
         },
         std::nullopt},
    };
    for (const Case &c : cases) {
        const Answer answer = c.ask();
        EXPECT_EQ(answer, c.expected) << c.name;
        if (answer && c.expected) {
            // Reached only when both sides hold a text, as reading an empty optional is undefined.
            // If just one is empty, the comparison above has already failed.
            EXPECT_EQ(answer->toUtf8(), c.expected->toUtf8()) << c.name;
        }
    }
}

// Allowed are the phases up to and including the parent's, by position in the list handed in. A
// parent whose phase is not in that list sets no limit: with p1 as the parent's phase and only p2
// and p3 offered, both remain.
TEST(PhaseOrderRule, PhasesAllowedUnderAParent) {
    const auto ids = [](const QList<PhaseRef> &phases) {
        QStringList list;
        for (const PhaseRef &p : phases)
            list.append(p.id);
        return list;
    };
    struct Case {
        const char *name;
        std::optional<Task> parent;
        QList<PhaseRef> phases;
        QStringList allowed;
    } cases[] = {
        {"top level", std::nullopt, roadmap, {"p1", "p2", "p3"}},
        {"parent in the second phase", numbered(1, std::nullopt, QStringLiteral("p2")), roadmap, {"p1", "p2"}},
        {"parent in the first phase", numbered(1, std::nullopt, QStringLiteral("p1")), roadmap, {"p1"}},
        {"parent in the last phase", numbered(1, std::nullopt, QStringLiteral("p3")), roadmap, {"p1", "p2", "p3"}},
        {"parent without a phase", numbered(1), roadmap, {"p1", "p2", "p3"}},
        {"parent in a finished phase, open phases only", numbered(1, std::nullopt, QStringLiteral("p1")), {p2, p3},
         {"p2", "p3"}},
        {"parent in B among open phases", numbered(1, std::nullopt, QStringLiteral("p3")), {p2, p3}, {"p2", "p3"}},
        {"no phases", numbered(1, std::nullopt, QStringLiteral("p1")), {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ids(PhaseOrderUsecases::allowedUnder(c.parent, c.phases)), c.allowed) << c.name;
}

// The drag path asks about a tree that does not exist yet by building placements itself.
TEST(PhaseOrderRule, PlacementsCarryWhatTheRuleReads) {
    // The child is later than its parent on purpose, so that both forms of validatePhaseOrder have
    // a sentence to return.
    const Task parent = numbered(1, std::nullopt, QStringLiteral("p2"));
    const Task child = numbered(2, parent, QStringLiteral("p3"));
    // The path lists the ancestors, not the task itself: for t2 under t1 it is /t1/.
    const TaskPlacement placement = TaskPlacement::of(child);
    EXPECT_EQ(placement, (TaskPlacement{.id = QStringLiteral("t2"),
                                        .key = QStringLiteral("TVK-2-abc"),
                                        .parentId = QStringLiteral("t1"),
                                        .path = QStringLiteral("/t1/"),
                                        .phaseId = QStringLiteral("p3")}));
    const QList<TaskPlacement> placements = TaskPlacement::of(QList<Task>{parent, child});
    EXPECT_EQ(PhaseOrderUsecases::validatePhaseOrder(roadmap, placements),
              PhaseOrderUsecases::validatePhaseOrder(roadmap, QList<Task>{parent, child}));
    // Pins the text itself, since the comparison above would also hold if both calls returned
    // nothing.
    EXPECT_EQ(PhaseOrderUsecases::validatePhaseOrder(roadmap, placements),
              parentSentence("TVK-2-abc", "TVK-1-abc", "A \u00B7 P2"));
}

} // namespace
} // namespace tovrin
