/*
 * Reduces the connection kinds that a monitor reports to one flag and signals when it flips. The
 * constructor reads the current kinds, then follows the monitor's changes. The service owns its
 * monitor.
 */
#include "core/utils/network_status_service.h"

namespace tovrin {

const Provider<NetworkStatusService> connectivityProvider{
    QStringLiteral("connectivityProvider"), [](ProviderContainer &) {
        return std::make_shared<NetworkStatusService>(std::make_unique<SystemConnectivity>());
    }};

NetworkStatusService::NetworkStatusService(std::unique_ptr<Connectivity> monitor, QObject *parent)
    : QObject(parent), m_monitor(std::move(monitor)) {
    // Set before connecting, so the first value raises no signal and must be read with online().
    m_online = isOnlineFrom(m_monitor->connectionKinds());
    connect(m_monitor.get(), &Connectivity::connectionKindsChanged, this, [this](const QStringList &kinds) {
        const bool online = isOnlineFrom(kinds);
        // A change from "wifi" to "mobile" leaves the flag true and stays silent.
        if (online == m_online)
            return;
        m_online = online;
        emit onlineChanged(m_online);
    });
}

NetworkStatusService::~NetworkStatusService() = default;

bool NetworkStatusService::isOnlineFrom(const QStringList &kinds) {
    return std::any_of(kinds.begin(), kinds.end(), [](const QString &kind) { return kind != QLatin1String("none"); });
}

} // namespace tovrin
