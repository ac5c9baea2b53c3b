#include "features/account/domain/auth_session.h"
#include "features/account/domain/signed_out_here.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

AuthSession sessionOf(const QString &userId, const QString &refreshToken) {
    return AuthSession{userId, userId + QStringLiteral("@example.com"), std::nullopt, QStringLiteral("access-") + refreshToken,
                       refreshToken, QDateTime::currentDateTime().addSecs(3600)};
}

// What the note names: a session by its token's digest, or every session of an account whose
// token was not known, until that account signs in here again. The file never holds a token,
// and a note that cannot be read names nothing.
TEST(SignedOutHere, NamesWhatWasSignedOutAndHoldsNoToken) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    SignedOutHere notes(folder.path());
    const AuthSession first = sessionOf(QStringLiteral("ada"), QStringLiteral("refresh-SECRET-1"));
    const AuthSession second = sessionOf(QStringLiteral("ada"), QStringLiteral("refresh-SECRET-2"));
    const AuthSession other = sessionOf(QStringLiteral("bo"), QStringLiteral("refresh-SECRET-3"));

    notes.note(first.userId, first.refreshToken);
    EXPECT_TRUE(notes.covers(first));
    EXPECT_FALSE(notes.covers(second)) << "a later session of the same account";
    EXPECT_TRUE(SignedOutHere(folder.path()).covers(first)) << "the next start does not see it";

    // Signed out while the keyring could not be read: every session of that account.
    notes.note(other.userId, std::nullopt);
    EXPECT_TRUE(notes.covers(other));
    EXPECT_TRUE(notes.covers(sessionOf(QStringLiteral("bo"), QStringLiteral("refresh-SECRET-4"))));
    notes.signedIn(other.userId);
    EXPECT_FALSE(notes.covers(other)) << "a new sign-in of that account stays signed out";
    EXPECT_TRUE(notes.covers(first)) << "a sign-in forgot another session's sign-out";

    QFile file(notes.filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("SECRET")) << "a token was written to the configuration folder";
    file.close();

    // Only the newest are kept.
    for (int i = 0; i < SignedOutHere::kKept; ++i)
        notes.note(QStringLiteral("u%1").arg(i), QStringLiteral("refresh-%1").arg(i));
    EXPECT_FALSE(notes.covers(first));
    EXPECT_TRUE(notes.covers(sessionOf(QStringLiteral("u0"), QStringLiteral("refresh-0"))));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not json");
    file.close();
    EXPECT_FALSE(notes.covers(sessionOf(QStringLiteral("u0"), QStringLiteral("refresh-0"))));
    notes.note(first.userId, first.refreshToken);
    EXPECT_TRUE(notes.covers(first)) << "a damaged note stops every later sign-out from being kept";
}

} // namespace
} // namespace tovrin
