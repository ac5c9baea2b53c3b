#pragma once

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

QString nimbraFlavorName(NimbraFlavor flavor);
QString configSourceName(ConfigSource source);
QString appUpdateActionName(AppUpdateAction action);
QString storePlatformName(StorePlatform platform);

struct StorePlatformX {
    // "ios", "android", "macos", "windows" and "linux"; anything else gives nothing.
    static std::optional<StorePlatform> fromWire(const QString &text);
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
