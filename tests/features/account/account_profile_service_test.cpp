/*
 * Drives the profile service from call to stored session and checks three things along the way:
 * the body that was sent, the profile that came back, and what the session store holds afterwards.
 * A successful change must move the session's name and e-mail to the server's values and leave its
 * tokens alone. Failures, and replies that arrive once the session has been replaced or cleared,
 * must leave the store as it was.
 */
#include "account_profile_fixture.h"

#include <QJsonDocument>

namespace tovrin {
namespace {

using test::await;

class AccountProfileServiceTest : public test::AccountProfileFixture {
protected:
    // Adds `email` to the signed-in account through the code the stand-in sent.
    AccountProfile addAddress(const QString &email, const QString &label) {
        await(service->requestSecondaryEmail(email, label));
        const auto code = server.accounts().lastCode(email.trimmed().toLower());
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing code is
        // recorded here and an empty one is sent on instead of reading an empty optional.
        EXPECT_TRUE(code);
        return await(service->confirmSecondaryEmail(code.value_or(QString()), email, label));
    }

    QJsonObject lastBody(const QString &route) { return QJsonDocument::fromJson(rawBody(route)).object(); }
    // As sent: the server reads the members in a fixed order.
    QByteArray rawBody(const QString &route) {
        const auto request = server.lastRequest(route);
        return request ? request->body : QByteArray("<none>");
    }

    // The stored session, with its name and e-mail as the server now says.
    void expectSessionFollows(const AuthSession &signedIn, const AccountProfile &profile) {
        const auto session = stored();
        // Guards the reads below, which need a session to be present.
        ASSERT_TRUE(session);
        EXPECT_EQ(session->email, profile.email);
        EXPECT_EQ(session->displayName, profile.displayName);
        // Tokens, expiry and user id must still be those from sign-in: a profile change rewrites
        // only the name and the e-mail.
        EXPECT_EQ(session->accessToken, signedIn.accessToken);
        EXPECT_EQ(session->refreshToken, signedIn.refreshToken);
        EXPECT_EQ(session->expiresAt, signedIn.expiresAt);
        EXPECT_EQ(session->userId, signedIn.userId);
    }
};

TEST_F(AccountProfileServiceTest, EveryEmailChangeReachesTheProfileAndTheSession) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));

    const AccountProfile added = addAddress(QStringLiteral("  Ada@Work.Example "), QStringLiteral(" Work "));
    EXPECT_EQ(lastBody(kRequestRoute),
              (QJsonObject{{QStringLiteral("email"), QStringLiteral("Ada@Work.Example")}, {QStringLiteral("label"), QStringLiteral("Work")}}))
        << "sent trimmed";
    // QJsonObject does not keep the order in which members were sent, so order can only be checked
    // on the raw bytes. The code is copied from the body itself, so this pins the layout and the
    // other members, not the code's value.
    EXPECT_EQ(rawBody(kConfirmRoute),
              QStringLiteral(R"({"email":"Ada@Work.Example","label":"Work","code":"%1"})")
                  .arg(QJsonDocument::fromJson(rawBody(kConfirmRoute)).object().value(QStringLiteral("code")).toString())
                  .toUtf8());
    ASSERT_EQ(added.emails.size(), 2);
    EXPECT_EQ(added.emails[1].email, QStringLiteral("ada@work.example"));
    EXPECT_EQ(added.emails[1].label, QStringLiteral("Work"));
    expectSessionFollows(session, added);

    const AccountProfile labelled = await(service->updateEmailLabel(QStringLiteral("ada@work.example"), QStringLiteral("  Office ")));
    EXPECT_EQ(labelled.emails[1].label, QStringLiteral("Office"));

    const AccountProfile forProject = await(service->setProjectEmail(QStringLiteral("ada@work.example"), QStringLiteral("p/1")));
    EXPECT_EQ(rawBody(kProjectRoute), R"({"projectId":"p/1","email":"ada@work.example"})");
    EXPECT_TRUE(forProject.emails[1].isForProject(QStringLiteral("p/1")));

    const AccountProfile primary = await(service->makePrimaryEmail(QStringLiteral("ada@work.example")));
    EXPECT_EQ(primary.email, QStringLiteral("ada@work.example"));
    expectSessionFollows(session, primary);

    // The first address can go now because the step before made the other one primary, so the
    // order of these calls matters.
    const AccountProfile removed = await(service->removeSecondaryEmail(QStringLiteral("ada@example.com")));
    ASSERT_EQ(removed.emails.size(), 1);
    EXPECT_EQ(removed.emails[0].email, QStringLiteral("ada@work.example"));
    expectSessionFollows(session, removed);

    // A plain fetch must agree with the reply to the last change, which shows that the server kept
    // it.
    EXPECT_EQ(await(service->refresh()), removed);
}

TEST_F(AccountProfileServiceTest, DisplayNameIsSentNormalisedAndBlankRemovesIt) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"), QStringLiteral("Ada"));

    const AccountProfile named = await(service->updateDisplayName(QStringLiteral("  Ada Lovelace  ")));
    EXPECT_EQ(lastBody(kNameRoute).value(QStringLiteral("displayName")), QJsonValue(QStringLiteral("Ada Lovelace")));
    EXPECT_EQ(named.displayName, QStringLiteral("Ada Lovelace"));
    expectSessionFollows(session, named);

    const AccountProfile unnamed = await(service->updateDisplayName(QStringLiteral("   ")));
    const QJsonObject body = lastBody(kNameRoute);
    // A missing member and an explicit null are different things in JSON, so presence is checked
    // before the value.
    ASSERT_TRUE(body.contains(QStringLiteral("displayName")));
    EXPECT_TRUE(body.value(QStringLiteral("displayName")).isNull()) << "blank is sent as null";
    EXPECT_EQ(unnamed.displayName, std::nullopt);
    expectSessionFollows(session, unnamed);
}

TEST_F(AccountProfileServiceTest, SignedOutRefreshMakesNoCall) {
    EXPECT_EQ(await(service->refresh()), std::nullopt);
    EXPECT_EQ(server.callCount(kMeRoute), 0);
}

TEST_F(AccountProfileServiceTest, FailuresReachTheCallerAndLeaveTheSession) {
    const AuthSession session = signIn(QStringLiteral("ada@example.com"));
    server.failWithStatus(kPrimaryRoute, 404, R"({"message": "That address is not on your account."})");
    EXPECT_THROW(await(service->makePrimaryEmail(QStringLiteral("x@example.com"))), ApiFailure);
    // This reply parses as JSON but has no userId, so it fails while being read, with a different
    // exception from the 404 above.
    server.failWithBody(kMeRoute, R"({"email": "ada@example.com"})");
    EXPECT_THROW(await(service->refresh()), ApiFormatError);
    EXPECT_EQ(stored(), session);
}

// A reply that arrives after the account changed on this device writes nothing.
TEST_F(AccountProfileServiceTest, LateReplyNeverWritesOntoAnotherSession) {
    struct Case {
        const char *name;
        bool signInAnother;
    };
    for (const Case c : {Case{"after sign-out", false}, Case{"after another sign-in", true}}) {
        SCOPED_TRACE(c.name);
        signIn(QStringLiteral("ada-%1@example.com").arg(c.signInAnother));
        // Must come before the call, or the reply could arrive before the session is changed.
        server.hold(kNameRoute);
        auto pending = service->updateDisplayName(QStringLiteral("Ada"));
        // Makes sure the request has reached the server under the first session before that
        // session is cleared.
        waitForHeld(kNameRoute);
        // Stays empty in the sign-out pass, so the final check then expects an empty store;
        // otherwise it expects Grace's session untouched.
        std::optional<AuthSession> other;
        await(manager->clear());
        if (c.signInAnother)
            other = signIn(QStringLiteral("grace@example.com"), QStringLiteral("Grace"));
        server.release(kNameRoute);
        // The caller still gets the late profile; only the write to the session is dropped.
        const AccountProfile reply = await(std::move(pending));
        EXPECT_EQ(reply.displayName, QStringLiteral("Ada"));
        EXPECT_EQ(stored(), other);
        await(manager->clear());
    }
}

} // namespace
} // namespace tovrin
