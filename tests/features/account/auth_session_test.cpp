/*
 * Checks how a session is built from a server reply, judged close to expiry, written to its stored
 * text and read back. The tests start from one well-formed reply with single members added,
 * replaced or removed, and pass a fixed current time, so lifetimes come out exact. Both readers,
 * for replies and for stored sessions, refuse the same malformed members, but a stored expiry that
 * can't be read counts as already due instead of failing.
 */
#include "features/account/domain/auth_session.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// Local time with a fraction of 250 ms; the stored form test looks for that fraction and for an
// explicit zone.
const QDateTime kNow = QDateTime(QDate(2026, 12, 14), QTime(20, 0, 0, 250));

// Members in extra replace those of the same name, so one helper makes both extended and broken
// replies.
QJsonObject reply(const QJsonObject &extra = {}) {
    QJsonObject object{{QStringLiteral("userId"), QStringLiteral("u1")},
                       {QStringLiteral("email"), QStringLiteral("ada@example.com")},
                       {QStringLiteral("accessToken"), QStringLiteral("access-1")},
                       {QStringLiteral("refreshToken"), QStringLiteral("refresh-1")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

TEST(AuthSession, ReplyLifetimeAndExpiringMargin) {
    // Without expiresIn the session lasts 3600 seconds.
    EXPECT_EQ(AuthSession::fromResponse(reply(), kNow).expiresAt, kNow.addSecs(3600));
    // Fractions of a second are dropped, not rounded: 12.9 gives 12.
    EXPECT_EQ(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), 12.9}}), kNow).expiresAt, kNow.addSecs(12));
    EXPECT_TRUE(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), 90}}), kNow).isExpiring(kNow));
    // With the 119 below, this pins the margin to about two minutes: 121 seconds left is still
    // fresh, 119 is not.
    EXPECT_FALSE(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), 121}}), kNow).isExpiring(kNow));
    EXPECT_TRUE(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), 119}}), kNow).isExpiring(kNow));
    EXPECT_TRUE(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), -5}}), kNow).isExpiring(kNow));
    // 1e300 fits no integer type, so the lifetime must be bounded before it is converted, and must
    // still end up far in the future.
    EXPECT_FALSE(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), 1e300}}), kNow).isExpiring(kNow));
    EXPECT_EQ(AuthSession::fromResponse(reply({{QStringLiteral("displayName"), QStringLiteral("Ada")}}), kNow).displayName,
              QStringLiteral("Ada"));
}

TEST(AuthSession, RepliesThatAreNotSessions) {
    const std::vector<QJsonObject> bad{
        [] { auto o = reply(); o.remove(QStringLiteral("refreshToken")); return o; }(),
        [] { auto o = reply(); o.remove(QStringLiteral("userId")); return o; }(),
        reply({{QStringLiteral("accessToken"), 42}}),
        reply({{QStringLiteral("accessToken"), QString()}}),
        reply({{QStringLiteral("accessToken"), QStringLiteral("abc\r\nX-Injected: 1")}}),
        reply({{QStringLiteral("refreshToken"), QStringLiteral("has space")}}),
        reply({{QStringLiteral("displayName"), 7}}),
    };
    for (const QJsonObject &object : bad) {
        SCOPED_TRACE(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_THROW(AuthSession::fromResponse(object, kNow), AuthSessionFormatError);
        // These objects have no expiresAt either, but that alone never throws, so the failure
        // comes from the broken member.
        EXPECT_THROW(AuthSession::fromStored(object, kNow), AuthSessionFormatError);
    }
    // Only the reply reader is tried here, since the stored form carries expiresAt instead of
    // expiresIn.
    EXPECT_THROW(AuthSession::fromResponse(reply({{QStringLiteral("expiresIn"), QStringLiteral("3600")}}), kNow),
                 AuthSessionFormatError);
    try {
        AuthSession::fromResponse(reply({{QStringLiteral("accessToken"), QStringLiteral("secret\nvalue")}}), kNow);
    } catch (const AuthSessionFormatError &e) {
        EXPECT_FALSE(QString::fromUtf8(e.what()).contains(QStringLiteral("secret"))) << "errors never carry the token";
    }
}

TEST(AuthSession, StoredFormKeepsOrderOffsetAndRoundTrips) {
    const AuthSession plain = AuthSession::fromResponse(reply(), kNow);
    const QByteArray text = plain.toStoredText();
    // QJsonObject sorts its keys, which would put accessToken first, so this order has to be
    // written out explicitly.
    EXPECT_TRUE(text.startsWith(R"({"userId":"u1","email":"ada@example.com","accessToken":"access-1","refreshToken":"refresh-1","expiresAt":")"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("displayName"));
    const QString expiresAt = plain.toJson().value(QStringLiteral("expiresAt")).toString();
    // Qt writes a local time in ISO form without an offset; the text must name its zone to mean
    // the same instant after a zone change.
    EXPECT_TRUE(expiresAt.endsWith(QLatin1Char('Z')) || expiresAt.contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))))
        << expiresAt.toStdString();
    EXPECT_TRUE(expiresAt.contains(QStringLiteral(".250"))) << "fractional seconds";

    const AuthSession named = plain.copyWith(QStringLiteral("new@example.com"), QStringLiteral("Ada"));
    const QJsonObject stored = QJsonDocument::fromJson(named.toStoredText()).object();
    // The clock is three days on, so equality holds only if the expiry comes from the text and not
    // from the time passed in.
    const AuthSession back = AuthSession::fromStored(stored, kNow.addDays(3));
    EXPECT_EQ(back, named);
    EXPECT_EQ(back.accessToken, plain.accessToken);
    EXPECT_EQ(plain.copyWith(plain.email, std::nullopt).displayName, std::nullopt);
}

TEST(AuthSession, StoredExpiryReadsInEveryForm) {
    const QDateTime later = kNow.addSecs(1800);
    struct Case {
        QJsonValue expiresAt;
        QDateTime expected;
    };
    const std::vector<Case> cases{
        // The form without a zone that earlier versions wrote: local time.
        {later.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), later},
        {later.toUTC().toString(Qt::ISODateWithMs), later},
        {later.toOffsetFromUtc(5 * 3600).toString(Qt::ISODateWithMs), later},
        {QStringLiteral("tomorrow"), kNow},
        {QJsonValue(), kNow},
        {42, kNow},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expiresAt.toVariant().toString().toStdString());
        QJsonObject stored = reply();
        // The null case leaves the member out altogether, so it tests a missing expiry.
        if (!c.expiresAt.isNull())
            stored.insert(QStringLiteral("expiresAt"), c.expiresAt);
        const AuthSession session = AuthSession::fromStored(stored, kNow);
        // Compared as instants, because the same moment is written here in local time, in UTC and
        // at +05:00.
        EXPECT_EQ(session.expiresAt.toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
    }
    EXPECT_TRUE(AuthSession::fromStored(reply(), kNow).isExpiring(kNow)) << "no expiry: refresh first";
}

} // namespace
} // namespace tovrin
