#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

namespace tovrin {

struct DeviceInfoModel {
    QString id;
    QString name;
    QString osVersion;
    QString model;
    QString os;
    QString modelAndName;
    bool isPhysicalDevice = false;

    bool operator==(const DeviceInfoModel &) const = default;
};

// Desktop builds report fixed values; only the operating system's name differs.
QCoro::Task<DeviceInfoModel> deviceInfo();

// Edge-to-edge drawing is an Android 15+ matter: true only for "android" (any case) whose first
// version component, read as a whole number (0 when it is not one), is above 14.
bool edgeToEdgeSupported(const QString &os, const QString &osVersion);

// (supported, operating system name); (false, nothing) when the device cannot be read.
QCoro::Task<std::pair<bool, std::optional<QString>>> isEdgeToEdgeSupportedDevice();

} // namespace tovrin
