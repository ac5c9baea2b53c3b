/*
 * Supplies fixed device facts with the platform's name, and decides from a system name and version
 * whether edge-to-edge drawing applies.
 */
#include "core/models/device_info.h"

#include "core/config/platform_name.h"

namespace tovrin {

QCoro::Task<DeviceInfoModel> deviceInfo() {
    const QString unknown = QStringLiteral("unknown");
    co_return DeviceInfoModel{unknown, unknown, unknown, unknown, platformWireName(),
                              QStringLiteral("unknown-unknown"), false};
}

bool edgeToEdgeSupported(const QString &os, const QString &osVersion) {
    if (os.toLower() != QLatin1String("android"))
        return false;
    bool ok = false;
    const int major = osVersion.section(QLatin1Char('.'), 0, 0).toInt(&ok);
    // "15.0.1" gives 15 and passes; "14" does not. The "unknown" that deviceInfo() reports counts
    // as 0.
    return (ok ? major : 0) > 14;
}

QCoro::Task<std::pair<bool, std::optional<QString>>> isEdgeToEdgeSupportedDevice() {
    try {
        auto reading = deviceInfo();
        const DeviceInfoModel info = co_await reading;
        co_return std::make_pair(edgeToEdgeSupported(info.os, info.osVersion), std::optional<QString>(info.os));
    } catch (...) {
        // The missing name tells a failed reading apart from a device that is merely unsupported.
        co_return std::make_pair(false, std::optional<QString>());
    }
}

} // namespace tovrin
