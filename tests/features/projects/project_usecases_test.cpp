/*
 * Pins down how a project key is derived from a name, how task keys are built and parsed, and
 * which names and keys are accepted. Derivation reduces the name to a short base and then adds a
 * number if the base is taken; the caller supplies the taken keys, so uniqueness is only as good
 * as that set. taskKey() and parseTaskKey() are inverses for derived keys, which the last test
 * checks by sending keys through both. Key letters and digits are ASCII only, so many rows use
 * characters that merely look right or change under case mapping.
 */
#include "features/projects/domain/project_usecases.h"

#include <gtest/gtest.h>

namespace tovrin {

// GoogleTest finds this overload through the argument's namespace, so it must stay outside the
// unnamed namespace below. With it, a failed comparison shows key, number and suffix instead of
// raw bytes.
void PrintTo(const ParsedTaskKey &p, std::ostream *os) {
    *os << '(' << p.projectKey.toStdString() << ", " << p.number << ", "
        << (p.suffix ? p.suffix->toStdString() : std::string("none")) << ')';
}

namespace {

// Its lower case is the plain ASCII k, so a pattern that ignores case under Unicode rules could
// accept it.
const QString kKelvin = QString(QChar(0x212A));                    // looks like K, upper-cases to itself
// Unicode classes these as decimal digits, so a digit test that is not limited to ASCII would let
// them through.
const QString kArabicIndic12 = QString(QChar(0x0661)) + QChar(0x0662); // ١٢

// The names go in exactly as written, so a row can hold a lower-case key such as "wbs".
QSet<QString> keys(std::initializer_list<const char *> list) {
    QSet<QString> set;
    for (const char *key : list)
        set.insert(QString::fromUtf8(key));
    return set;
}

// The name is upper-cased and cut into runs of A–Z. Several words give their initials, at most
// six. A single word gives its first letter and the consonants after it, at most three: WEBSITE
// gives W, B, S. With no consonant after the first letter, the word's first three letters are
// used; a lone letter is padded with X, and no letters at all give PRJ.
TEST(DeriveKey, BaseKeysFromTheName) {
    struct Case {
        QString name;
        QString key;
    } cases[] = {
        {QStringLiteral("Website"), QStringLiteral("WBS")},
        {QStringLiteral("my cool project"), QStringLiteral("MCP")},
        {QStringLiteral("Oak"), QStringLiteral("OK")},
        {QStringLiteral("Rhythm"), QStringLiteral("RHY")}, // Y is a consonant
        {QStringLiteral("io"), QStringLiteral("IO")},      // vowels only after the first: the whole word
        {QStringLiteral("a"), QStringLiteral("AX")},
        {QStringLiteral("Aeiou"), QStringLiteral("AEI")},
        {QString::fromUtf8("Café Racer"), QStringLiteral("CR")}, // é ends the first word: CAF, RACER
        {QStringLiteral("Web 2.0"), QStringLiteral("WB")},
        {QStringLiteral("123"), QStringLiteral("PRJ")},
        {QString(), QStringLiteral("PRJ")},
        {QStringLiteral("  ...  "), QStringLiteral("PRJ")},
        {QStringLiteral("one two three four five six seven"), QStringLiteral("OTTFFS")},
        {QStringLiteral("  Website  "), QStringLiteral("WBS")},
        {QStringLiteral("x-ray vision"), QStringLiteral("XRV")}, // punctuation separates words
        {QStringLiteral("2 fast 2 furious"), QStringLiteral("FF")}, // digits are not letters
        {QString::fromUtf8("Straße"), QStringLiteral("STR")},   // ß upper-cases to SS: STRASSE
        {QString::fromUtf8("über"), QStringLiteral("BR")},      // Ü is not A–Z: the word is BER
        {QString::fromUtf8("東京"), QStringLiteral("PRJ")},
        {kKelvin + QStringLiteral("elvin"), QStringLiteral("ELV")}, // the Kelvin sign is no K
        {kArabicIndic12, QStringLiteral("PRJ")},
        {QStringLiteral("tab\tseparated"), QStringLiteral("TS")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::deriveKey(c.name), c.key) << c.name.toStdString();
}

// Numbering starts at 2 and takes the first free number, but only when the bare base is taken:
// WBS2 alone does not block WBS. Taken keys are compared without regard to case. A six-letter base
// gives up its last letter to make room, so OTTFFS becomes OTTFF2.
TEST(DeriveKey, TakenKeysGetANumber) {
    struct Case {
        QString name;
        QSet<QString> taken;
        QString key;
    } cases[] = {
        {QStringLiteral("Website"), keys({"WBS"}), QStringLiteral("WBS2")},
        {QStringLiteral("Website"), keys({"WBS", "WBS2"}), QStringLiteral("WBS3")},
        {QStringLiteral("Website"), keys({"WBS2"}), QStringLiteral("WBS")},
        {QStringLiteral("Website"), keys({"wbs"}), QStringLiteral("WBS2")}, // stored lower case still blocks
        {QStringLiteral("Website"), keys({"WBS", "wbs2"}), QStringLiteral("WBS3")},
        {QStringLiteral("123"), keys({"PRJ"}), QStringLiteral("PRJ2")},
        {QStringLiteral("a"), keys({"AX"}), QStringLiteral("AX2")},
        {QStringLiteral("one two three four five six seven"), keys({"OTTFFS"}), QStringLiteral("OTTFF2")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::deriveKey(c.name, c.taken), c.key) << c.name.toStdString() << " " << c.key.toStdString();
}

// A base of six characters loses characters as the number grows, so the key stays at six.
TEST(DeriveKey, NumberedKeysOfASixCharacterBaseStayAtSix) {
    const QString name = QStringLiteral("one two three four five six seven");
    QSet<QString> taken{QStringLiteral("OTTFFS")};
    QStringList derived;
    // 998 rounds use up the numbers 2 to 999.
    for (int i = 0; i < 998; ++i) {
        const QString key = ProjectUsecases::deriveKey(name, taken);
        ASSERT_LE(key.size(), 6) << key.toStdString();
        ASSERT_FALSE(taken.contains(key)) << key.toStdString();
        derived.append(key);
        // Each result is added to the taken set, which pushes the next call on to the following
        // number.
        taken.insert(key);
    }
    // Index i holds number i + 2: index 7 is 9, index 8 is 10 and index 98 is 100. These are the
    // points where the number gains a digit and the base loses a letter.
    EXPECT_EQ(derived.first(), QStringLiteral("OTTFF2"));
    EXPECT_EQ(derived.at(7), QStringLiteral("OTTFF9"));
    EXPECT_EQ(derived.at(8), QStringLiteral("OTTF10"));
    EXPECT_EQ(derived.at(97), QStringLiteral("OTTF99"));
    EXPECT_EQ(derived.at(98), QStringLiteral("OTT100"));
    EXPECT_EQ(derived.last(), QStringLiteral("OTT999"));
    // Every numbered key taken: the base comes back (its insert then fails on the unique key).
    EXPECT_EQ(ProjectUsecases::deriveKey(name, taken), QStringLiteral("OTTFFS"));
}

// Three letters and three digits make exactly six characters, so this base is never shortened.
TEST(DeriveKey, ShortBaseKeepsItsWholeWidthBeforeTheNumber) {
    QSet<QString> taken{QStringLiteral("WBS")};
    for (int n = 2; n <= 999; ++n)
        taken.insert(QStringLiteral("WBS") + QString::number(n));
    // WBS2…WBS999 fit in six characters without cutting the base.
    EXPECT_EQ(ProjectUsecases::deriveKey(QStringLiteral("Website"), taken), QStringLiteral("WBS"));
    // Freeing only the last number shows that the search really reaches 999 before it falls back
    // to the base.
    taken.remove(QStringLiteral("WBS999"));
    EXPECT_EQ(ProjectUsecases::deriveKey(QStringLiteral("Website"), taken), QStringLiteral("WBS999"));
}

// nullopt means the name is accepted. The single x between two runs of 120 blanks is 241 units as
// typed but one after trimming, so the limit applies to the trimmed name.
TEST(ValidateName, RefusesEmptyAndOverlongNamesAfterTrimming) {
    struct Case {
        QString name;
        std::optional<QString> sentence;
    } cases[] = {
        {QString(), QStringLiteral("A name is required")},
        {QStringLiteral(" \t\n "), QStringLiteral("A name is required")},
        {QStringLiteral("x"), std::nullopt},
        {QString(120, u' ') + u'x' + QString(120, u' '), std::nullopt},
        {QString(120, u'n'), std::nullopt},
        {QString(121, u'n'), QStringLiteral("At most 120 characters")},
        // Counted in UTF-16 code units: 60 rockets are 120 units, one more letter is too many.
        {QString::fromUtf8("\xF0\x9F\x9A\x80").repeated(60), std::nullopt},
        {QString::fromUtf8("\xF0\x9F\x9A\x80").repeated(60) + u'a', QStringLiteral("At most 120 characters")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::validateName(c.name), c.sentence) << c.name.size();
}

TEST(TaskKey, JoinsTheUpperCasedKeyAndTheNumber) {
    EXPECT_EQ(ProjectUsecases::taskKey(QStringLiteral("tvk"), 12), QStringLiteral("TVK-12"));
    EXPECT_EQ(ProjectUsecases::taskKey(QStringLiteral("WBS2"), 1), QStringLiteral("WBS2-1"));
    // The largest signed 64-bit number must print in full, without narrowing.
    EXPECT_EQ(ProjectUsecases::taskKey(QStringLiteral("TVK"), 9223372036854775807LL),
              QStringLiteral("TVK-9223372036854775807"));
}

// The accepted shape is a letter with one to five more letters or digits, a hyphen, a positive
// number and, if present, a hyphen with exactly three letters or digits. Blanks around the text
// are dropped, the key is upper-cased and the suffix lower-cased. Leading zeros vanish, so 007 is
// 7, while 000 is refused as zero.
TEST(ParseTaskKey, TheDesignedCases) {
    using P = ParsedTaskKey;
    struct Case {
        QString text;
        std::optional<ParsedTaskKey> parsed;
    } cases[] = {
        {QStringLiteral("TVK-12"), P{QStringLiteral("TVK"), 12, std::nullopt}},
        {QStringLiteral("  tvk-12-A1B \t"), P{QStringLiteral("TVK"), 12, QStringLiteral("a1b")}},
        {QStringLiteral("TVK-007"), P{QStringLiteral("TVK"), 7, std::nullopt}},
        {QStringLiteral("TVK-0"), std::nullopt},
        {QStringLiteral("TVK-000"), std::nullopt},
        {QStringLiteral("TVK-12-ab"), std::nullopt},
        {QStringLiteral("TVK-12-abcd"), std::nullopt},
        {QStringLiteral("1VK-2"), std::nullopt},
        {QStringLiteral("T-5"), std::nullopt},
        {QStringLiteral("TOOLONG-1"), std::nullopt},
        {QStringLiteral("TVK 12"), std::nullopt},
        {QStringLiteral("TVK-") + QString(20, u'9'), std::nullopt},
        {QStringLiteral("TVK-12345678901234567890"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::parseTaskKey(c.text), c.parsed) << c.text.toStdString();
}

// The suffix is text, so "000" keeps its zeros. A newline at the end is trimmed, but one in the
// middle breaks the match. A sign is refused even though number parsers commonly take "+12".
// "xTVK-12" passes because x simply becomes part of a valid four-letter key; the parser does not
// search for a key inside longer text.
TEST(ParseTaskKey, EdgesOfTheShape) {
    using P = ParsedTaskKey;
    struct Case {
        QString text;
        std::optional<ParsedTaskKey> parsed;
    } cases[] = {
        {QStringLiteral("AB-1"), P{QStringLiteral("AB"), 1, std::nullopt}},
        {QStringLiteral("ab12cd-3-x9z"), P{QStringLiteral("AB12CD"), 3, QStringLiteral("x9z")}},
        {QStringLiteral("WBS2-7-000"), P{QStringLiteral("WBS2"), 7, QStringLiteral("000")}},
        {QStringLiteral("TVK-9223372036854775807"), P{QStringLiteral("TVK"), 9223372036854775807LL, std::nullopt}},
        {QStringLiteral("TVK-9223372036854775808"), std::nullopt}, // one past 64 bits
        {QStringLiteral("TVK-12\n"), P{QStringLiteral("TVK"), 12, std::nullopt}},
        {QStringLiteral("TVK-12-"), std::nullopt},
        {QStringLiteral("TVK--12"), std::nullopt},
        {QStringLiteral("TVK-+12"), std::nullopt},
        {QStringLiteral("TVK-12-abc-1"), std::nullopt},
        {QStringLiteral("TVK-12\n-abc"), std::nullopt},
        {QStringLiteral("#TVK-12"), std::nullopt},
        {QStringLiteral("xTVK-12"), P{QStringLiteral("XTVK"), 12, std::nullopt}},
        {QStringLiteral("TVK-12 abc"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::parseTaskKey(c.text), c.parsed) << c.text.toStdString();
}

// Letters and digits are ASCII only: a case-insensitive or Unicode-aware match would take these.
TEST(ParseTaskKey, NonAsciiLookAlikesNeverMatch) {
    const QString cases[] = {
        kKelvin + QStringLiteral("VK-12"),                   // Kelvin sign as the key's letter
        QStringLiteral("T") + kKelvin + QStringLiteral("-12"), // … and later in the key
        QStringLiteral("TVK-12-a") + kKelvin + u'b',           // … and in the suffix
        QStringLiteral("TVK-") + kArabicIndic12,               // Arabic-Indic digits as the number
        QStringLiteral("TVK-1") + QChar(0x0662),
        QStringLiteral("TVK-12-a") + QChar(0x0661) + u'b',
        QStringLiteral("TVK-") + QChar(0xFF11) + QChar(0xFF12), // full-width digits
        QStringLiteral("TV") + QChar(0x0130) + QStringLiteral("-12"), // dotted capital I
        QStringLiteral("TVK") + QChar(0x2011) + QStringLiteral("12"), // non-breaking hyphen
        QStringLiteral("TVK-") + QChar(0x0967),                         // Devanagari one
    };
    for (const QString &text : cases)
        EXPECT_EQ(ProjectUsecases::parseTaskKey(text), std::nullopt) << text.toStdString();
}

// Nothing is trimmed here, unlike in parseTaskKey(): "AB\n" is refused. A pattern ending in a
// plain $ could accept it, since $ may match before a final newline. Lower case is accepted.
TEST(IsValidKey, AcceptsOnlyTheKeyShapeInAscii) {
    struct Case {
        QString key;
        bool valid;
    } cases[] = {
        {QStringLiteral("TVK"), true},
        {QStringLiteral("wbs2"), true},
        {QStringLiteral("AB"), true},
        {QStringLiteral("OTT100"), true},
        {QStringLiteral("A"), false},
        {QStringLiteral("ABCDEFG"), false},
        {QStringLiteral("1AB"), false},
        {QStringLiteral("../.."), false},
        {QStringLiteral("AB/C"), false},
        {QStringLiteral("AB\n"), false},
        {QString(), false},
        {kKelvin + QStringLiteral("VK"), false},
        {QStringLiteral("AB") + kArabicIndic12, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectUsecases::isValidKey(c.key), c.valid) << c.key.toStdString();
}

// Every key the derivation makes is a valid key and parses back inside a task key.
TEST(DeriveKey, DerivedKeysHaveTheKeyShape) {
    // One name for each kind of base: consonants, a padded single letter, the PRJ fallback, a
    // letter that expands when upper-cased, and a full six letters.
    const QString names[] = {QStringLiteral("Website"), QStringLiteral("a"), QString(), QString::fromUtf8("Straße"),
                             QStringLiteral("one two three four five six seven")};
    for (const QString &name : names) {
        QSet<QString> taken;
        // The first round yields the bare base and the rest the numbers 2 to 120, so the
        // six-letter base is seen with one, two and three digits.
        for (int i = 0; i < 120; ++i) {
            const QString key = ProjectUsecases::deriveKey(name, taken);
            taken.insert(key);
            ASSERT_TRUE(ProjectUsecases::isValidKey(key)) << key.toStdString();
            // The task number starts at 1 because the parser refuses zero.
            const auto parsed = ProjectUsecases::parseTaskKey(ProjectUsecases::taskKey(key, i + 1));
            ASSERT_TRUE(parsed.has_value()) << key.toStdString();
            // Holds only because derived keys are already upper case; parsing would change a
            // lower-case one.
            EXPECT_EQ(parsed->projectKey, key);
            EXPECT_EQ(parsed->number, i + 1);
        }
    }
}

} // namespace
} // namespace tovrin
