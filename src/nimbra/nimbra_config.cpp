/*
 * Reads the configuration from JSON and writes it back as compact text. Reading is strict for some
 * keys, where a wrong kind throws NimbraFormatError and rejects the whole configuration, and
 * lenient for others, which are turned into text or ignored. Writing uses a fixed key order, and
 * fromJson() must be able to read the result because ConfigRepository caches it. forPlatform()
 * then settles whether ads are on for the platform the program runs on.
 */
#include "nimbra/nimbra_config.h"

#include "core/config/platform_name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

// Values of optional keys: a missing key and null both count as absent.
std::optional<QJsonValue> present(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

[[noreturn]] void wrongKind(const QString &key, const char *expected) {
    throw NimbraFormatError(QStringLiteral("\"%1\" is not %2").arg(key, QLatin1String(expected)));
}

// An absent section becomes an empty object, so the section's own fromJson() runs and leaves its
// defaults; a section of another kind throws.
QJsonObject optionalObject(const QJsonObject &json, const QString &key) {
    const auto value = present(json, key);
    if (!value)
        return {};
    if (!value->isObject())
        wrongKind(key, "an object");
    return value->toObject();
}

// The text form of any JSON value, as the server's values are taken where no kind is required.
QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // The bound is 2^53, below which a double holds each whole number exactly and the cast
        // cannot overflow. So 3.0 is written "3", while 0.5 takes the branch below.
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        // The shortest digits that read back as the same number.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

// Numbers are accepted as well as texts, but lose their spelling: 1.10 sent as a number gives
// "1.1", while the text " 1.10 " gives "1.10". An absent key gives an empty string.
QString trimmedText(const QJsonObject &json, const QString &key) {
    const auto value = present(json, key);
    return value ? textForm(*value).trimmed() : QString();
}

// An ad unit id that is not a text is taken as absent.
std::optional<QString> optionalId(const QJsonObject &json, const QString &key) {
    const QJsonValue value = json.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// Compact JSON text with keys in the given order (QJsonObject would sort them).
using Members = std::vector<std::pair<const char *, QByteArray>>;

// Values must already be JSON text, and keys are written without escaping, so only plain literals
// belong there.
QByteArray writeObject(const Members &members) {
    QByteArray out = "{";
    for (const auto &[key, value] : members) {
        // More than the opening brace means a member was already written and a comma is due.
        if (out.size() > 1)
            out += ',';
        out += '"';
        out += key;
        out += "\":";
        out += value;
    }
    out += '}';
    return out;
}

// Leaves the escaping to Qt by writing a one-element array and cutting off its brackets: ["x"]
// becomes "x" with its quotes kept.
QByteArray writeString(const QString &text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An absent id is written as null, which optionalId() reads back as absent because null is not a
// string.
QByteArray writeOptionalString(const std::optional<QString> &text) { return text ? writeString(*text) : QByteArray("null"); }

QByteArray writeStringArray(const QStringList &texts) {
    QByteArray out = "[";
    for (const QString &t : texts) {
        if (out.size() > 1)
            out += ',';
        out += writeString(t);
    }
    out += ']';
    return out;
}

} // namespace

AdUnits AdUnits::fromJson(const QJsonObject &json) {
    return AdUnits{optionalId(json, QStringLiteral("banner")), optionalId(json, QStringLiteral("interstitial")),
                   optionalId(json, QStringLiteral("rewarded"))};
}

QByteArray AdUnits::toJson() const {
    return writeObject({{"banner", writeOptionalString(banner)},
                        {"interstitial", writeOptionalString(interstitial)},
                        {"rewarded", writeOptionalString(rewarded)}});
}

AdsConfig AdsConfig::fromJson(const QJsonObject &json) {
    AdsConfig ads;
    if (const auto enabled = present(json, QStringLiteral("enabled"))) {
        // Only a real JSON boolean is accepted; the text "true" throws and does not switch ads on.
        if (!enabled->isBool())
            wrongKind(QStringLiteral("enabled"), "a flag");
        ads.enabled = enabled->toBool();
    }
    const QJsonValue platforms = json.value(QStringLiteral("platforms"));
    // Anything but an array is ignored here, unlike the other keys of this section. Unknown names
    // are dropped, so one known and one unknown name leave just the known one.
    if (platforms.isArray()) {
        std::set<StorePlatform> named;
        for (const QJsonValue &entry : platforms.toArray()) {
            if (const auto platform = StorePlatformX::fromWire(textForm(entry)))
                named.insert(*platform);
        }
        // When no name is known the field is left untouched; a field without a value means no
        // limit in forPlatform().
        if (!named.empty())
            ads.platforms = std::move(named);
    }
    if (const auto ids = present(json, QStringLiteral("testDeviceIds"))) {
        if (!ids->isArray())
            wrongKind(QStringLiteral("testDeviceIds"), "an array");
        // Entries of any kind are taken as text, so the number 12 becomes "12".
        for (const QJsonValue &id : ids->toArray())
            ads.testDeviceIds.append(textForm(id));
    }
    ads.android = AdUnits::fromJson(optionalObject(json, QStringLiteral("android")));
    ads.ios = AdUnits::fromJson(optionalObject(json, QStringLiteral("ios")));
    return ads;
}

QByteArray AdsConfig::toJson() const {
    Members members{{"enabled", enabled ? QByteArray("true") : QByteArray("false")}};
    // Without a value the key is left out, which keeps "no list" distinct from a list when read
    // back. The names written here must be ones StorePlatformX::fromWire() accepts.
    if (platforms) {
        QStringList names;
        for (StorePlatform p : *platforms)
            names.append(enumName(p));
        members.emplace_back("platforms", writeStringArray(names));
    }
    members.emplace_back("testDeviceIds", writeStringArray(testDeviceIds));
    members.emplace_back("android", android.toJson());
    members.emplace_back("ios", ios.toJson());
    return writeObject(members);
}

AppUpdateConfig AppUpdateConfig::fromJson(const QJsonObject &json) {
    AppUpdateConfig update;
    update.version = trimmedText(json, QStringLiteral("version"));
    update.url = trimmedText(json, QStringLiteral("url"));
    update.releaseNotes = trimmedText(json, QStringLiteral("releaseNotes"));
    if (const auto action = present(json, QStringLiteral("action"))) {
        // An action name this build does not know becomes none, so it does not cost the rest of
        // the configuration.
        update.action = enumFromName<AppUpdateAction>(textForm(*action)).value_or(AppUpdateAction::none);
    }
    return update;
}

QByteArray AppUpdateConfig::toJson() const {
    return writeObject({{"version", writeString(version)},
                        {"action", writeString(enumName(action))},
                        {"url", writeString(url)},
                        {"releaseNotes", writeString(releaseNotes)}});
}

NimbraConfig NimbraConfig::fromJson(const QJsonObject &json) {
    NimbraConfig config;
    if (const auto appId = present(json, QStringLiteral("appId"))) {
        if (!appId->isString())
            wrongKind(QStringLiteral("appId"), "a text");
        config.appId = appId->toString();
    }
    if (const auto version = present(json, QStringLiteral("version"))) {
        if (!version->isDouble())
            wrongKind(QStringLiteral("version"), "a number");
        // Cuts toward zero: 3.9 gives 3 and -3.9 gives -3.
        const double truncated = std::trunc(version->toDouble());
        // As a double this literal rounds up to 2^63, one more than qint64 can hold. Values at or
        // beyond either bound are clamped, since casting them directly could be undefined; 1e30
        // gives the largest qint64.
        constexpr double limit = 9223372036854775807.0;
        config.version = truncated >= limit    ? std::numeric_limits<qint64>::max()
                         : truncated <= -limit ? std::numeric_limits<qint64>::min()
                                               : qint64(truncated);
    }
    config.ads = AdsConfig::fromJson(optionalObject(json, QStringLiteral("ads")));
    config.update = AppUpdateConfig::fromJson(optionalObject(json, QStringLiteral("update")));
    return config;
}

QByteArray NimbraConfig::toJson() const {
    return writeObject({{"appId", writeString(appId)},
                        {"version", QByteArray::number(version)},
                        {"ads", ads.toJson()},
                        {"update", update.toJson()}});
}

// Every field but the app id keeps its default; ConfigRepository returns this when no source could
// be read.
NimbraConfig NimbraConfig::unknown(const QString &appId) {
    NimbraConfig config;
    config.appId = appId;
    return config;
}

// Works on a copy, so the configuration it is called on keeps its own enabled flag.
NimbraConfig NimbraConfig::forPlatform() const {
    NimbraConfig filtered = *this;
    const auto here = StorePlatformX::fromWire(platformWireName());
    // Without a list every platform counts as listed. With a list, a platform that fromWire() does
    // not know can never match, so ads are off there even if enabled is true.
    const bool listed = !ads.platforms || (here && ads.platforms->count(*here) > 0);
    filtered.ads.enabled = ads.enabled && listed;
    return filtered;
}

} // namespace tovrin
