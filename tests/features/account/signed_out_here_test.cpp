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
// and a note that cannot be read names every session (below).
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

}

// A note that is there but cannot be read may have named any session the keyring still holds: it
// names them all, is never written over by a later sign-out, lets through only a sign-in made in
// this run, and gives way to an empty note once a sign-in replaced the keyring's session.
TEST(SignedOutHere, ANoteThatCannotBeReadNamesEverySessionUntilASignInReplacesTheKeyrings) {
    struct Case {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"damaged", "{\"signedOut\": [{\"userId\": \"ada\", \"refre"},
        {"empty", ""},
        {"not an object", "[]"},
        {"without its list", "{}"},
        {"a list that is not one", "{\"signedOut\": \"ada\"}"},
    };
    const AuthSession ada = sessionOf(QStringLiteral("ada"), QStringLiteral("refresh-1"));
    const AuthSession bo = sessionOf(QStringLiteral("bo"), QStringLiteral("refresh-2"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        SignedOutHere notes(folder.path());
        QFile file(notes.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();

        EXPECT_TRUE(notes.covers(ada)) << "an unreadable note let a keyring session be used";
        EXPECT_TRUE(SignedOutHere(folder.path()).covers(bo));
        EXPECT_FALSE(notes.note(bo.userId, bo.refreshToken));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.content) << "a sign-out wrote over the note it could not read";
        file.close();
        notes.withdraw(bo.userId, bo.refreshToken);
        EXPECT_TRUE(notes.covers(bo));

        // A sign-in this run, kept in memory only: its account is let through, no other.
        notes.signedIn(ada.userId);
        EXPECT_FALSE(notes.covers(ada)) << "the person signing in again cannot use their session";
        EXPECT_TRUE(notes.covers(bo));
        EXPECT_TRUE(SignedOutHere(folder.path()).covers(ada)) << "the next start let the old session through";

        // Kept in the keyring, in place of what the note named.
        notes.keyringReplaced();
        EXPECT_FALSE(SignedOutHere(folder.path()).covers(bo));
        EXPECT_TRUE(notes.note(bo.userId, bo.refreshToken)) << "the next sign-out was not noted";
        EXPECT_TRUE(SignedOutHere(folder.path()).covers(bo));
    }
}

} // namespace
} // namespace tovrin
