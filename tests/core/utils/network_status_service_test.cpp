/*
 * Checks how the service turns the connection kinds of a monitor into one online flag. It takes
 * its first value from the monitor and then follows the monitor's signal, reporting a change only
 * when the flag itself flips.
 */
#include "core/utils/network_status_service.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tovrin;

namespace {

class NetworkStatusFakeConnectivity : public Connectivity {
public:
    explicit NetworkStatusFakeConnectivity(QStringList kinds) : m_kinds(std::move(kinds)) {}
    QStringList connectionKinds() const override { return m_kinds; }
    void report(const QStringList &kinds) {
        // Stored before the signal, so a slot that asks connectionKinds() sees the new list.
        m_kinds = kinds;
        emit connectionKindsChanged(kinds);
    }

private:
    QStringList m_kinds;
};

} // namespace

TEST(NetworkStatusService, IsOnlineFromConnectionKinds) {
    struct Case {
        QStringList kinds;
        bool online;
    };
    // One kind other than none is enough to be online; an empty list counts as offline.
    const Case cases[] = {
        {{"none"}, false},
        {{"wifi", "none"}, true},
        {{}, false},
        {{"none", "none"}, false},
        {{"ethernet"}, true},
        {{"other"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kinds.join(',').toStdString());
        EXPECT_EQ(NetworkStatusService::isOnlineFrom(c.kinds), c.online);
    }
}

TEST(NetworkStatusService, FirstValueFromTheMonitorThenItsChanges) {
    auto monitor = std::make_unique<NetworkStatusFakeConnectivity>(QStringList{"none"});
    // The service takes over the monitor, so a plain pointer is kept to report through; it is used
    // only while the service lives.
    NetworkStatusFakeConnectivity *fake = monitor.get();
    NetworkStatusService service(std::move(monitor));
    QSignalSpy changes(&service, &NetworkStatusService::onlineChanged);
    EXPECT_FALSE(service.online());

    fake->report({"wifi"});
    EXPECT_TRUE(service.online());
    fake->report({"wifi", "ethernet"}); // still online: no change reported
    fake->report({"none"});
    EXPECT_FALSE(service.online());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes[0][0].toBool());
    EXPECT_FALSE(changes[1][0].toBool());
}

TEST(NetworkStatusService, SystemMonitorNeverReportsAnEmptyList) {
    // Whatever this machine's backend (or none) says, the list has a kind, and unknown counts as online.
    SystemConnectivity system;
    EXPECT_FALSE(system.connectionKinds().isEmpty());
}
