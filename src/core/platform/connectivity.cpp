/*
 * Reports the machine's connection kinds from Qt's process-wide network information. The
 * constructor loads a backend if none is loaded yet and turns its changes into
 * connectionKindsChanged; connectionKinds() reads the current state at each call and keeps
 * nothing.
 */
#include "core/platform/connectivity.h"

#include "core/utils/app_logger.h"

#include <QNetworkInformation>

namespace tovrin {

SystemConnectivity::SystemConnectivity(QObject *parent) : Connectivity(parent) {
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        AppLogger::info(QStringLiteral("No network information backend; the program counts as online"));
        return;
    }
    auto *info = QNetworkInformation::instance();
    // Both signals lead to a fresh reading, so the emitted list reflects reachability and medium
    // together, whichever of them changed.
    const auto changed = [this] { emit connectionKindsChanged(connectionKinds()); };
    connect(info, &QNetworkInformation::reachabilityChanged, this, changed);
    connect(info, &QNetworkInformation::transportMediumChanged, this, changed);
}

QStringList SystemConnectivity::connectionKinds() const {
    const auto *info = QNetworkInformation::instance();
    if (!info)
        return {QStringLiteral("other")};
    // Checked before the medium, which says nothing about being connected. Reachability limited to
    // the local network is not Disconnected and goes on to the switch.
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected)
        return {QStringLiteral("none")};
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth:
        return {QStringLiteral("bluetooth")};
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return {QStringLiteral("other")};
}

} // namespace tovrin
