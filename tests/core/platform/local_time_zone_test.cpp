/*
 * Checks that pinning the TZ variable keeps the system's time zone in effect, that a change of
 * that zone is reported once, and that a TZ set by the user is left alone. TZ belongs to the whole
 * process, so a test that changes it first makes a KeepTz, whose destructor puts the old value
 * back, and then calls setTz. Zone changes are simulated by a callback whose returned id the test
 * alters.
 */
#include "core/platform/local_time_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include <optional>
#include <vector>

using tovrin::LocalTimeZone;

namespace {

// Restores the process's TZ after a test that changes it.
class KeepTz {
public:
    KeepTz() {
        if (qEnvironmentVariableIsSet("TZ"))
            m_saved = qgetenv("TZ");
    }
    ~KeepTz() {
        if (m_saved)
            qputenv("TZ", *m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was unset, which differs from TZ set to an empty string; restoring one as the
    // other would change the zone.
    std::optional<QByteArray> m_saved;
};

void setTz(const std::optional<QByteArray> &value) {
    if (value)
        qputenv("TZ", *value);
    else
        qunsetenv("TZ");
    tzset();
}

// Local conversions must give the offsets of the zone the system names, winter and summer.
void expectConversionsFollowSystemZone() {
    const QTimeZone system = QTimeZone::systemTimeZone();
    for (const qint64 secs : {qint64(1'704'067'200) /* 2024-01-01 */, qint64(1'719'792'000) /* 2024-07-01 */}) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
        EXPECT_EQ(local.timeSpec(), Qt::LocalTime);
        // The instant is built in UTC so that the expected offset does not depend on the local
        // conversion under test.
        EXPECT_EQ(local.offsetFromUtc(), system.offsetFromUtc(QDateTime::fromSecsSinceEpoch(secs, Qt::UTC))) << secs;
        EXPECT_EQ(local.toSecsSinceEpoch(), secs);
    }
}

} // namespace

TEST(LocalTimeZone, PinSetsTzOnlyWhereTheUserDidNot) {
    struct Case {
        std::optional<QByteArray> before;
        QByteArray after;
    };
    const std::vector<Case> cases = {
        {std::nullopt, ":/etc/localtime"},
        {QByteArray("Europe/Berlin"), "Europe/Berlin"},
        {QByteArray(""), ""}, // empty means UTC to the C library: the user's choice
    };
    for (const Case &c : cases) {
        KeepTz keep;
        setTz(c.before);
        LocalTimeZone::pin();
        // Checked separately because qgetenv returns an empty array both for an unset variable and
        // for an empty one.
        EXPECT_TRUE(qEnvironmentVariableIsSet("TZ"));
        EXPECT_EQ(qgetenv("TZ"), c.after) << (c.before ? c.before->constData() : "unset");
        EXPECT_EQ(LocalTimeZone::isPinned(), !c.before.has_value());
    }
}

TEST(LocalTimeZone, PinnedConversionsKeepTheSystemZoneAndItsName) {
    KeepTz keep;
    setTz(std::nullopt);
    const QByteArray unpinnedId = QTimeZone::systemTimeZoneId();
    LocalTimeZone::pin();
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), unpinnedId);
    expectConversionsFollowSystemZone();
}

TEST(LocalTimeZone, FollowReportsEachChangeOnceAndStaysPinned) {
    KeepTz keep;
    setTz(std::nullopt);
    LocalTimeZone::pin();

    QByteArray systemId = "Europe/Berlin";
    LocalTimeZone zone([&] { return systemId; });
    // The id at construction is the baseline, so the first call reports nothing; going to Tokyo
    // and back to Berlin is then reported once each.
    EXPECT_FALSE(zone.follow());
    systemId = "Asia/Tokyo";
    EXPECT_TRUE(zone.follow());
    EXPECT_FALSE(zone.follow());
    systemId = "Europe/Berlin";
    EXPECT_TRUE(zone.follow());

    EXPECT_TRUE(LocalTimeZone::isPinned());
    expectConversionsFollowSystemZone();
}

// glibc reads the zone again only when TZ changes; the reload must get there without ever
// unsetting TZ (other threads read the environment), through spellings of the same file, and
// end on the pin.
TEST(LocalTimeZone, ReloadRespellsTheSameFileAndEndsOnThePin) {
    const QByteArray pinned = ":/etc/localtime";
    const QList<QByteArray> sequence = LocalTimeZone::reloadSequence(pinned);
    ASSERT_GE(sequence.size(), 2);
    EXPECT_EQ(sequence.last(), pinned);
    // Starts from the pin, the value in force when a reload begins: "/etc/localtime" followed by
    // ":/etc/localtime" passes, whereas beginning with the pinned text would leave TZ unchanged.
    QByteArray previous = pinned;
    for (const QByteArray &value : sequence) {
        EXPECT_FALSE(value.isEmpty());
        EXPECT_NE(value, previous) << "an unchanged TZ is not read again";
        const QByteArray file = value.startsWith(':') ? value.mid(1) : value;
        EXPECT_EQ(file, QByteArray("/etc/localtime")) << value.constData();
        previous = value;
    }
    for (const QByteArray &user : {QByteArray("Europe/Berlin"), QByteArray(), QByteArray("/etc/localtime")})
        EXPECT_TRUE(LocalTimeZone::reloadSequence(user).isEmpty()) << user.constData();
}

TEST(LocalTimeZone, FollowLeavesAUsersTzAlone) {
    KeepTz keep;
    setTz(QByteArray("Asia/Tokyo"));
    QByteArray systemId = "Europe/Berlin";
    LocalTimeZone zone([&] { return systemId; });
    systemId = "Europe/Paris";
    // The change is still reported although TZ stays; conversions keep Tokyo's 9 * 3600 = 32400
    // seconds.
    EXPECT_TRUE(zone.follow());
    EXPECT_EQ(qgetenv("TZ"), "Asia/Tokyo");
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(1'704'067'200).offsetFromUtc(), 9 * 3600);
}
