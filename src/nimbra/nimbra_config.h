#pragma once

#include "core/enums/enum_names.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <stdexcept>

// GNU-mode preprocessors (moc's among them) predefine `linux` as 1; it is a platform name here.
#ifdef linux
#undef linux
#endif

namespace tovrin {

enum class NimbraFlavor { production };
enum class ConfigSource { server, cache, bundled, none };
enum class AppUpdateAction { required, optional, none };
enum class StorePlatform { android, ios, macos, windows, linux };

template <> struct EnumNames<NimbraFlavor> {
    static constexpr std::string_view typeName = "NimbraFlavor";
    static constexpr std::array<std::string_view, 1> names{"production"};
};
template <> struct EnumNames<ConfigSource> {
    static constexpr std::string_view typeName = "ConfigSource";
    static constexpr std::array<std::string_view, 4> names{"server", "cache", "bundled", "none"};
};
template <> struct EnumNames<AppUpdateAction> {
    static constexpr std::string_view typeName = "AppUpdateAction";
    static constexpr std::array<std::string_view, 3> names{"required", "optional", "none"};
};
template <> struct EnumNames<StorePlatform> {
    static constexpr std::string_view typeName = "StorePlatform";
    static constexpr std::array<std::string_view, 5> names{"android", "ios", "macos", "windows", "linux"};
};

inline QString nimbraFlavorName(NimbraFlavor flavor) { return enumName(flavor); }
inline QString configSourceName(ConfigSource source) { return enumName(source); }

struct StorePlatformX {
    // "ios", "android", "macos", "windows" and "linux"; anything else gives nothing.
    static std::optional<StorePlatform> fromWire(const QString &text) { return enumFromName<StorePlatform>(text); }
};

// A configuration whose JSON has a value of the wrong kind.
class NimbraFormatError : public std::runtime_error {
public:
    explicit NimbraFormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The toJson functions give compact JSON text with the keys in the documented order.
struct AdUnits {
    std::optional<QString> banner;
    std::optional<QString> interstitial;
    std::optional<QString> rewarded;

    static AdUnits fromJson(const QJsonObject &json);
    QByteArray toJson() const;
    friend bool operator==(const AdUnits &, const AdUnits &) = default;
};

struct AdsConfig {
    bool enabled = false;
    // Absent: every platform.
    std::optional<std::set<StorePlatform>> platforms;
    QStringList testDeviceIds;
    AdUnits android;
    AdUnits ios;

    static AdsConfig fromJson(const QJsonObject &json);
    QByteArray toJson() const;
    friend bool operator==(const AdsConfig &, const AdsConfig &) = default;
};

struct AppUpdateConfig {
    QString version;
    AppUpdateAction action = AppUpdateAction::none;
    QString url;
    QString releaseNotes;

    static AppUpdateConfig fromJson(const QJsonObject &json);
    QByteArray toJson() const;
    friend bool operator==(const AppUpdateConfig &, const AppUpdateConfig &) = default;
};

struct NimbraConfig {
    QString appId;
    qint64 version = 0;
    AdsConfig ads;
    AppUpdateConfig update;

    // Throws NimbraFormatError when a value has the wrong kind.
    static NimbraConfig fromJson(const QJsonObject &json);
    QByteArray toJson() const;
    // Everything off.
    static NimbraConfig unknown(const QString &appId);
    // Ads stay on only when they are on and the platform list is absent or names this build's platform.
    NimbraConfig forPlatform() const;

    friend bool operator==(const NimbraConfig &, const NimbraConfig &) = default;
};

} // namespace tovrin
