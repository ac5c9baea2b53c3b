/*
 * Runs the rules of TagUsecases on plain in-memory values, with no database or UI. Names are
 * normalised first, and validation and the duplicate check work on that normalised form. The later
 * tests cover how tags are ordered, how a tag filter keeps a task tree connected, and which
 * colours new and starter tags get. The tests share no state, and most walk a table of cases whose
 * failure output names the input.
 */
#include "features/tasks/domain/tag_usecases.h"

#include "task_fixtures.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::idsOf;
using test::task;

// Normalising trims the ends, turns each inner run of spaces, tabs or newlines into one space, and
// lowercases. An all-blank name becomes empty; QString compares null and empty as equal, so the
// last case accepts either.
TEST(TaskTagNames, Normalize) {
    struct Case {
        QString typed;
        QString stored;
    } cases[] = {
        {QStringLiteral("  Feature  "), QStringLiteral("feature")},
        {QStringLiteral("  Release   Notes "), QStringLiteral("release notes")},
        {QStringLiteral("UI\t\tpolish\n"), QStringLiteral("ui polish")},
        {QStringLiteral("   "), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TagUsecases::normalize(c.typed), c.stored) << c.typed.toStdString();
}

// The 40 character limit applies after trimming: two spaces, 40 letters and two spaces are 44
// typed characters and still pass, while 41 letters fail. The duplicate message quotes the
// normalised name, so typing FEATURE reports "feature already exists".
TEST(TaskTagNames, Validate) {
    struct Case {
        QString name;
        QSet<QString> taken;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("bug"), {}, std::nullopt},
        {QStringLiteral(""), {}, QStringLiteral("A name is required")},
        {QStringLiteral("  \t "), {}, QStringLiteral("A name is required")},
        {QString(40, u'a'), {}, std::nullopt},
        {QStringLiteral("  ") + QString(40, u'a') + QStringLiteral("  "), {}, std::nullopt},
        {QString(41, u'a'), {}, QStringLiteral("At most 40 characters")},
        {QStringLiteral("FEATURE"), {QStringLiteral("feature")}, QStringLiteral("feature already exists")},
        {QStringLiteral("Story"), {QStringLiteral("story")}, QStringLiteral("story already exists")},
        // The taken names are normalised too.
        {QStringLiteral("release notes"), {QStringLiteral(" Release   Notes")},
         QStringLiteral("release notes already exists")},
        {QStringLiteral("stories"), {QStringLiteral("story"), QStringLiteral("bug")}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TagUsecases::validate(c.name, c.taken), c.message) << c.name.toStdString();
}

TEST(TaskTagOrder, BySortOrderThenName) {
    const auto tag = [](const char *id, const char *name, qint64 order) {
        return TaskTag({.id = QString::fromLatin1(id), .projectId = QStringLiteral("p1"),
                        .name = QString::fromLatin1(name), .colorValue = 0, .sortOrder = order});
    };
    // The ids run against the expected order, so neither id nor list position can produce it.
    // Order -1 puts "first" ahead, the three tags at 0 are then ordered by name, and "beta" at 1
    // comes last although its name sorts early.
    const QList<TaskTag> tags{tag("1", "zeta", 0), tag("2", "beta", 1), tag("3", "alpha", 0), tag("4", "Zed", 0),
                              tag("5", "first", -1)};
    QStringList names;
    for (const TaskTag &t : TagUsecases::sorted(tags))
        names.append(t.name());
    // Code units: upper case before lower case.
    EXPECT_EQ(names, QStringList({"first", "Zed", "alpha", "zeta", "beta"}));
}

// A task stays if it has at least one of the filter's tags, or if a descendant does. Matching does
// not spread downwards or sideways: x keeps c with b and a but not c2, and z keeps d without its
// child e. An empty filter keeps the whole list.
TEST(TaskTagFilter, KeepsMatchesWithTheirAncestors) {
    // a > b > c and b > c2 (a sibling of c), d at the top, e under d.
    const Task a = task(QStringLiteral("a"));
    const Task b = task(QStringLiteral("b"), a);
    const Task c = task(QStringLiteral("c"), b);
    const Task c2 = task(QStringLiteral("c2"), b, 1);
    const Task d = task(QStringLiteral("d"), std::nullopt, 1);
    const Task e = task(QStringLiteral("e"), d);
    const QList<Task> all{a, b, c, c2, d, e};
    const QHash<QString, QSet<QString>> tags{
        {QStringLiteral("c"), {QStringLiteral("x")}},
        {QStringLiteral("d"), {QStringLiteral("y"), QStringLiteral("z")}},
        {QStringLiteral("e"), {}},
    };

    struct Case {
        QSet<QString> filter;
        QStringList kept;
    } cases[] = {
        {{}, {"a", "b", "c", "c2", "d", "e"}},
        {{"x"}, {"a", "b", "c"}},
        {{"z"}, {"d"}},
        {{"x", "y"}, {"a", "b", "c", "d"}},
        {{"nobody"}, {}},
    };
    for (const Case &cs : cases)
        EXPECT_EQ(idsOf(TagUsecases::filterTree(cs.filter, tags, all)), cs.kept)
            << QStringList(cs.filter.values()).join(u',').toStdString();

    // The walk stops at the first parent not in the list; the list order is kept.
    EXPECT_EQ(idsOf(TagUsecases::filterTree({QStringLiteral("x")}, tags, {c, a, c2})), QStringList({"c"}));
    // With b present the chain from c to a is unbroken, so a is kept too, and the result stays in
    // list order rather than parent first.
    EXPECT_EQ(idsOf(TagUsecases::filterTree({QStringLiteral("x")}, tags, {c, a, b})), QStringList({"c", "a", "b"}));
}

TEST(TaskTagColours, PaletteByTagCountAndStarters) {
    const quint32 palette[] = {0xFF2563EB, 0xFF8B5CF6, 0xFF10B981, 0xFFF59E0B, 0xFFEC4899, 0xFF06B6D4};
    // Thirteen counts go round the six colours twice and start a third round: count 12 gives index
    // 0 again.
    for (int count = 0; count < 13; ++count)
        EXPECT_EQ(TagUsecases::colorForNewTag(count), palette[count % 6]) << count;

    // The starters carry the first three palette colours, in palette order.
    const QList<StarterTaskTag> &starters = TagUsecases::starterTags();
    ASSERT_EQ(starters.size(), 3);
    EXPECT_EQ(starters[0].name, QStringLiteral("bug"));
    EXPECT_EQ(starters[0].colorValue, 0xFF2563EBu);
    EXPECT_EQ(starters[1].name, QStringLiteral("feature"));
    EXPECT_EQ(starters[1].colorValue, 0xFF8B5CF6u);
    EXPECT_EQ(starters[2].name, QStringLiteral("story"));
    EXPECT_EQ(starters[2].colorValue, 0xFF10B981u);
}

} // namespace
} // namespace tovrin
