#include "features/repos/domain/commit_key_usecases.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// "KEY close" / "KEY link" per reference, in order.
QStringList described(const QList<CommitReference> &references) {
    QStringList out;
    for (const CommitReference &r : references)
        out << r.key + QLatin1Char(' ') + commitActionName(r.action);
    return out;
}

TEST(CommitKeyMatching, EdgeCases) {
    struct Case {
        const char *message;
        QStringList expected;
    } cases[] = {
        {"TVK-12 add export", {"TVK-12 close"}},
        {"Fixes: TVK-12", {"TVK-12 close"}},
        {"Refs TVK-12", {"TVK-12 link"}},
        {"refs: TVK-12", {"TVK-12 link"}},
        {"Part of TVK-12", {"TVK-12 link"}},
        {"Re: TVK-12", {"TVK-12 link"}},
        {"fix TVK-7 and refs TVK-8", {"TVK-7 close", "TVK-8 link"}},
        {"refs TVK-7, TVK-8", {"TVK-7 link", "TVK-8 close"}},
        {"prefix TVK-9", {"TVK-9 close"}},
        {"hotfix TVK-9", {"TVK-9 close"}},
        {"refs TVK-3 then fixes TVK-3", {"TVK-3 close"}},
        {"fixes TVK-3 then refs TVK-3", {"TVK-3 close"}},
        {"tvk-5", {"TVK-5 close"}},
        {"TVK-5-A1B", {"TVK-5-a1b close"}},
        {"TVK-5-abcd", {"TVK-5 close"}},
        {"TVK-5x", {}},
        {"TVK-5_x", {}},
        {"XTVK-5 glued", {"XTVK-5 close"}},
        {"aTVK-5", {"ATVK-5 close"}},
        {"1TVK-5", {}},
        {"ABCDEFG-5", {}},
        {"TVK-0012", {"TVK-0012 close"}},
        {"", {}},
        {"no keys here", {}},
        // Separators of every kind between the word and the key, and any letter case.
        {"REFS — TVK-1", {"TVK-1 link"}},
        {"part of\t;TVK-1", {"TVK-1 link"}},
        {"ReSoLvEd TVK-1", {"TVK-1 close"}},
        {"are TVK-1", {"TVK-1 close"}},
        {"pref TVK-1", {"TVK-1 close"}},
        {"-- TVK-1", {"TVK-1 close"}},
        {"see TVK-1 and TVK-2", {"TVK-1 close", "TVK-2 close"}},
        {"refs TVK-1\nrefs tvk-1", {"TVK-1 link"}},
        {"refs TVK-1-abc and fixes TVK-1", {"TVK-1-abc link", "TVK-1 close"}},
        {"TVK-99999999999999999999", {"TVK-99999999999999999999 close"}},
        // Odd characters before a key: the words are compared with the lower-cased text.
        {"ref\u017F TVK-1", {"TVK-1 close"}},       // long s is no "s"
        {"\u212Are TVK-1", {"TVK-1 close"}},        // Kelvin sign lower-cases to "k": "kre" is no word
        {"\u212Afixes TVK-1", {"TVK-1 close"}},
        {"refs\uFEFF TVK-1", {"TVK-1 link"}},       // U+FEFF is whitespace to the rule
        {"refs\uFEFFTVK-1", {"TVK-1 link"}},
        {"refs\u3000TVK-1", {"TVK-1 link"}},
        {"refs\u0085TVK-1", {"TVK-1 close"}},       // NEL is not
        {"xx\u0130 refs TVK-1", {"TVK-1 link"}},   // a character that lower-cases to two
        {"a long line of text that ends in Part Of TVK-1", {"TVK-1 link"}},
        {"a long line of text that ends in xpart of TVK-1", {"TVK-1 close"}},
    };
    for (const Case &c : cases) {
        const QString message = QString::fromUtf8(c.message);
        EXPECT_EQ(described(CommitKeyUsecases::parseAll(message)), c.expected) << c.message;
    }
    EXPECT_TRUE(CommitKeyUsecases::parseAll(std::nullopt).isEmpty());
}

TEST(CommitKeyMatching, KeepsOnlyTheLinkedProjectsKeys) {
    const QString message = QStringLiteral("fixes OTHER-3, tvk-4; refs Tvk-5");
    EXPECT_EQ(described(CommitKeyUsecases::referencesForProject(message, QStringLiteral("tvk"))),
              (QStringList{"TVK-4 close", "TVK-5 link"}));
    EXPECT_TRUE(CommitKeyUsecases::referencesForProject(message, QStringLiteral("NOPE")).isEmpty());
    // Glued to a letter or digit before it, the key is another project's or none.
    EXPECT_TRUE(CommitKeyUsecases::referencesForProject(QStringLiteral("XTVK-5 9TVK-6 TVK-7x"), QStringLiteral("TVK")).isEmpty());
    EXPECT_EQ(CommitKeyUsecases::parseAll(message).first().projectKey(), QStringLiteral("OTHER"));
}

TEST(CommitKeyMatching, ReferenceValue) {
    const CommitReference a{QStringLiteral("TVK-1"), CommitAction::close, CommitReferenceSource::message};
    EXPECT_EQ(a.toString(), QStringLiteral("CommitReference(TVK-1, close, message)"));
    EXPECT_EQ(a, (CommitReference{QStringLiteral("TVK-1"), CommitAction::close, CommitReferenceSource::message}));
    EXPECT_NE(a, (CommitReference{QStringLiteral("TVK-1"), CommitAction::link, CommitReferenceSource::message}));
    EXPECT_EQ(qHash(a), qHash(CommitReference(a)));
}

// The decision looks only at the words right before a key, so long messages stay linear.
TEST(CommitKeyMatching, LongMessagesWithManyKeys) {
    QString message;
    for (int i = 1; i <= 20000; ++i)
        message += (i % 2 ? QStringLiteral("refs TVK-%1 ") : QStringLiteral("fixes TVK-%1 ")).arg(i);
    message += QString(2 * 1024 * 1024, QLatin1Char(' ')) + QStringLiteral("refs TVK-1");
    const QList<CommitReference> references = CommitKeyUsecases::parseAll(message);
    ASSERT_EQ(references.size(), 20000);
    EXPECT_EQ(references.at(0).action, CommitAction::link);
    EXPECT_EQ(references.at(1).action, CommitAction::close);
}

} // namespace
} // namespace tovrin
