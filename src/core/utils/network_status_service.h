#pragma once

#include "core/platform/connectivity.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace tovrin {

// The online flag, from the one connectivity monitor of the program.
class NetworkStatusService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
public:
    explicit NetworkStatusService(std::unique_ptr<Connectivity> monitor, QObject *parent = nullptr);
    ~NetworkStatusService() override;

    // Online when at least one connection kind is not "none"; an empty list is offline.
    static bool isOnlineFrom(const QStringList &kinds);

    bool online() const { return m_online; }

signals:
    // Emitted when the flag flips.
    void onlineChanged(bool online);

private:
    std::unique_ptr<Connectivity> m_monitor;
    bool m_online = true;
};

// The online flag of the program; its monitor is created on first read and kept.
extern const Provider<NetworkStatusService> connectivityProvider;

} // namespace tovrin
