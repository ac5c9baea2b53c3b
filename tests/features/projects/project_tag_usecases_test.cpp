/*
 * Pins down the rules for project tag names: how a raw name is normalised, judged valid, coloured,
 * labelled, ordered and matched against a filter. Normalising (trim, then lower case) comes first
 * in validation, sanitising, colouring and ordering, while the label and the filter match take the
 * name as given. The tests call static functions with literal values and compare the results, so
 * no state passes from one test to the next. Lengths and colour sums are counted in UTF-16 code
 * units, not in visible characters.
 */
#include "features/projects/domain/project_tag_usecases.h"

#include <gtest/gtest.h>

#include <vector>

namespace tovrin {
namespace {

using Tags = ProjectTagUsecases;

// Tells counting by code units from counting by characters: 15 rockets are 15 characters but 30
// units, exactly the length limit.
const QString kRocket = QString::fromUtf8("\xF0\x9F\x9A\x80"); // U+1F680, two code units

// The order of the table is part of the contract, since rows are compared by position and sorting
// relies on the same order.
TEST(ProjectTagRules, StarterCatalog) {
    const QList<StarterTag> &starters = Tags::starterTags();
    // ASSERT rather than EXPECT, because the loop below indexes three entries and must not run on
    // a shorter list.
    ASSERT_EQ(starters.size(), 3);
    struct Expected {
        const char *name;
        const char *label;
        quint32 color;
    } expected[] = {{"office", "Office", 0xFF2563EB}, {"business", "Business", 0xFF8B5CF6}, {"solo", "Solo", 0xFF10B981}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(starters[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(starters[i].label, QString::fromLatin1(expected[i].label));
        EXPECT_EQ(starters[i].colorValue, expected[i].color);
        // The general rules agree with the table.
        EXPECT_EQ(Tags::label(starters[i].name), starters[i].label);
        EXPECT_EQ(Tags::colorValue(starters[i].name), starters[i].colorValue);
    }
}

// Only the ends are trimmed: the tab goes, the space inside "side project" stays. Lower-casing
// covers letters beyond ASCII.
TEST(ProjectTagRules, NormalizeTrimsAndLowerCases) {
    EXPECT_EQ(Tags::normalize(QStringLiteral("  Office \t")), QStringLiteral("office"));
    EXPECT_EQ(Tags::normalize(QString::fromUtf8("ÄRGER")), QString::fromUtf8("ärger"));
    EXPECT_EQ(Tags::normalize(QStringLiteral("side project")), QStringLiteral("side project"));
}

// nullopt means the name is acceptable; otherwise the result is the sentence shown to the user.
// The limit applies after trimming, so 30 letters with two blanks on either side (34 units as
// typed) still pass, and a name of blanks only counts as empty.
TEST(ProjectTagRules, ValidateChecksTheNormalisedName) {
    struct Case {
        QString name;
        std::optional<QString> sentence;
    } cases[] = {
        {QStringLiteral("  Office  "), std::nullopt},
        {QString(), QStringLiteral("Enter a project tag")},
        {QStringLiteral(" \t "), QStringLiteral("Enter a project tag")},
        {QString(30, u'a'), std::nullopt},
        {QStringLiteral("  ") + QString(30, u'a') + QStringLiteral("  "), std::nullopt},
        {QString(31, u'a'), QStringLiteral("Use 30 characters or fewer")},
        {kRocket.repeated(15), std::nullopt},                                         // 30 code units
        {kRocket.repeated(15) + u'a', QStringLiteral("Use 30 characters or fewer")}, // 31 code units
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tags::validate(c.name), c.sentence) << c.name.size();
}

TEST(ProjectTagRules, SanitizeKeepsValidNormalisedNamesOnceInFirstSeenOrder) {
    EXPECT_EQ(Tags::sanitize(QStringList{QStringLiteral(" Ops"), QStringLiteral("ops"), QString()}),
              QStringList{QStringLiteral("ops")});
    // "Alpha" becomes alpha and is kept, "alpha" and "ALPHA " repeat it, and the 31 x's are too
    // long. What is left keeps the input order, so zeta stays ahead of beta: sanitising does not
    // sort.
    EXPECT_EQ(Tags::sanitize(QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha"), QString(31, u'x'),
                                         QStringLiteral("zeta"), QStringLiteral("ALPHA "), QStringLiteral("beta")}),
              (QStringList{QStringLiteral("alpha"), QStringLiteral("zeta"), QStringLiteral("beta")}));
    EXPECT_EQ(Tags::sanitize(QStringList{}), QStringList{});
    // Any collection of names will do.
    EXPECT_EQ(Tags::sanitize(QSet<QString>{QStringLiteral("Solo")}), QStringList{QStringLiteral("solo")});
    EXPECT_EQ(Tags::sanitize(std::vector<QString>{QStringLiteral("b"), QStringLiteral("B")}), QStringList{QStringLiteral("b")});
}

// A starter name takes its colour from the starter table. Another name adds up the code units of
// its normalised form, and the sum modulo 6 picks a palette entry. Changing the palette's order or
// size would therefore recolour existing tags.
TEST(ProjectTagRules, ColorDependsOnlyOnTheNormalisedName) {
    struct Case {
        QString name;
        quint32 color;
    } cases[] = {
        {QStringLiteral("office"), 0xFF2563EB},
        {QStringLiteral("  Office "), 0xFF2563EB},
        {QStringLiteral("BUSINESS"), 0xFF8B5CF6},
        {QStringLiteral("solo"), 0xFF10B981},
        // Single letters: code unit modulo 6 walks the palette in index order.
        {QStringLiteral("f"), 0xFF0EA5E9}, // 102 % 6 = 0
        {QStringLiteral("a"), 0xFFF59E0B}, // 97 % 6 = 1
        {QStringLiteral("b"), 0xFFEC4899}, // 2
        {QStringLiteral("c"), 0xFF14B8A6}, // 3
        {QStringLiteral("d"), 0xFF6366F1}, // 4
        {QStringLiteral("e"), 0xFF84CC16}, // 5
        {QStringLiteral("alpha"), 0xFFEC4899}, // 518 % 6 = 2
        {QStringLiteral(" Alpha"), 0xFFEC4899},
        {QStringLiteral("zeta"), 0xFF6366F1}, // 436 % 6 = 4
        {QString::fromUtf8("é"), 0xFF84CC16}, // 233 % 6 = 5
        // Summed as code units (55357 + 56960 = 112317, % 6 = 3), not as the code point (128640, % 6 = 0).
        {kRocket, 0xFF14B8A6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tags::colorValue(c.name), c.color) << c.name.toStdString();
}

// A stored colour counts as unset when its top byte, the alpha, is zero, whatever the other three
// bytes hold. The smallest non-zero alpha, 0x01, is already enough to keep the stored value.
TEST(ProjectTagRules, EffectiveColorReplacesOnlyAZeroAlphaByte) {
    const QString alpha = QStringLiteral("alpha");
    EXPECT_EQ(Tags::effectiveColorValue(alpha, 0x00FFFFFF), Tags::colorValue(alpha));
    EXPECT_EQ(Tags::effectiveColorValue(alpha, 0), Tags::colorValue(alpha));
    EXPECT_EQ(Tags::effectiveColorValue(QStringLiteral("office"), 0x00123456), 0xFF2563EBu);
    EXPECT_EQ(Tags::effectiveColorValue(alpha, 0xFF000000), 0xFF000000u);
    EXPECT_EQ(Tags::effectiveColorValue(alpha, 0x01000000), 0x01000000u);
    EXPECT_EQ(Tags::effectiveColorValue(alpha, 0x80ABCDEF), 0x80ABCDEFu);
}

// The rest of the name is left as it stands, so "iOS app" keeps its capital O and S. The label can
// be longer than the name: ß upper-cases to two letters.
TEST(ProjectTagRules, LabelUpperCasesTheFirstCharacterOnly) {
    struct Case {
        QString name;
        QString label;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("side project"), QStringLiteral("Side project")},
        {QStringLiteral("ops"), QStringLiteral("Ops")},
        {QStringLiteral("iOS app"), QStringLiteral("IOS app")},
        {QStringLiteral("x"), QStringLiteral("X")},
        {QStringLiteral("2fa"), QStringLiteral("2fa")},
        {QString::fromUtf8("éclair"), QString::fromUtf8("Éclair")},
        {QString::fromUtf8("ßx"), QStringLiteral("SSx")},
        // A first character outside the basic plane is one character, not two halves.
        {QString::fromUtf8("\xF0\x90\x90\xA8" "ab"), QString::fromUtf8("\xF0\x90\x90\x80" "ab")}, // U+10428 → U+10400
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tags::label(c.name), c.label) << c.name.toStdString();
}

// sorted() orders just the tags it is given, whereas availableFrom() also adds missing starters:
// business appears in the second result though it is not in the input. Starters keep their table
// order, so office precedes business and solo.
TEST(ProjectTagRules, SortedAndAvailableListStartersFirstThenByCodeUnits) {
    const QStringList tags{QStringLiteral("zeta"), QStringLiteral("solo"), QStringLiteral("alpha"), QStringLiteral("office")};
    EXPECT_EQ(Tags::sorted(tags), (QStringList{QStringLiteral("office"), QStringLiteral("solo"), QStringLiteral("alpha"),
                                               QStringLiteral("zeta")}));
    EXPECT_EQ(Tags::availableFrom(tags), (QStringList{QStringLiteral("office"), QStringLiteral("business"),
                                                      QStringLiteral("solo"), QStringLiteral("alpha"), QStringLiteral("zeta")}));

    // The starters are always offered, used or not.
    EXPECT_EQ(Tags::availableFrom(QStringList{}),
              (QStringList{QStringLiteral("office"), QStringLiteral("business"), QStringLiteral("solo")}));
    EXPECT_EQ(Tags::sorted(QStringList{}), QStringList{});

    // Both sanitise first, and order by code units, not by locale: é (U+00E9) sorts after z,
    // upper case would sort before lower case but is normalised away.
    const QStringList mixed{QStringLiteral("Zeta"), QString::fromUtf8("éclair"), QStringLiteral(" alpha2"),
                            QStringLiteral("alpha"), QStringLiteral("SOLO"), QString(), QString(31, u'q')};
    // "SOLO" leads because it normalises to a starter; the empty name and the 31 q's are dropped.
    // alpha comes before alpha2 because a prefix sorts first.
    EXPECT_EQ(Tags::sorted(mixed), (QStringList{QStringLiteral("solo"), QStringLiteral("alpha"), QStringLiteral("alpha2"),
                                                QStringLiteral("zeta"), QString::fromUtf8("éclair")}));
    EXPECT_EQ(Tags::availableFrom(mixed),
              (QStringList{QStringLiteral("office"), QStringLiteral("business"), QStringLiteral("solo"),
                           QStringLiteral("alpha"), QStringLiteral("alpha2"), QStringLiteral("zeta"),
                           QString::fromUtf8("éclair")}));

    // A set of names, as the repository keeps them per project.
    EXPECT_EQ(Tags::sorted(QSet<QString>{QStringLiteral("beta"), QStringLiteral("business")}),
              (QStringList{QStringLiteral("business"), QStringLiteral("beta")}));
}

// An empty filter lets every project through, even one without tags. Otherwise one shared tag is
// enough. Names are not normalised here, so both sides must already hold normalised names or
// "Solo" misses "solo".
TEST(ProjectTagRules, MatchesAnyOfTheFilter) {
    using Set = QSet<QString>;
    struct Case {
        Set filter;
        Set projectTags;
        bool passes;
    } cases[] = {
        {{}, {}, true},
        {{}, {QStringLiteral("alpha")}, true},
        {{QStringLiteral("solo")}, {}, false},
        {{QStringLiteral("solo")}, {QStringLiteral("alpha")}, false},
        {{QStringLiteral("solo")}, {QStringLiteral("alpha"), QStringLiteral("solo")}, true},
        {{QStringLiteral("solo"), QStringLiteral("office")}, {QStringLiteral("office")}, true}, // any-of, not all-of
        {{QStringLiteral("solo")}, {QStringLiteral("Solo")}, false}, // compared exactly
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tags::matches(c.filter, c.projectTags), c.passes);
    // The project's tags may come as a list as well as a set.
    EXPECT_TRUE(Tags::matches(Set{QStringLiteral("solo")}, QStringList{QStringLiteral("solo")}));
}

} // namespace
} // namespace tovrin
