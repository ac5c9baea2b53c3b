/*
 * Keeps the flavour, app name and server address in one process-wide map. init() fills it with
 * production values, taking the address from the environment if it passes the check and from the
 * build otherwise. The getters read through values(), which gives the development defaults until
 * init() has run.
 */
#include "core/config/flavor_config.h"

#include "build_config.h"
#include "core/utils/app_logger.h"

#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace tovrin {
namespace {

// Built on first use, so the order of static initialisation does not matter; nullopt means init()
// has not run.
std::optional<QMap<QString, QString>> &storedValues() {
    static std::optional<QMap<QString, QString>> values;
    return values;
}

QMap<QString, QString> developmentDefaults() {
    return {{FlavorConfigWrapper::kFlavor, QStringLiteral("development")},
            {FlavorConfigWrapper::kAppName, QStringLiteral("Tovrin Dev")},
            {FlavorConfigWrapper::kApiBaseUrl, QStringLiteral(TOVRIN_API_BASE_URL)}};
}

} // namespace

void FlavorConfigWrapper::init() {
    const QString baseUrl =
        baseUrlOverride(qEnvironmentVariable(kBaseUrlVariable)).value_or(QStringLiteral(TOVRIN_API_BASE_URL));
    storedValues() = QMap<QString, QString>{
        {kFlavor, QStringLiteral("production")}, {kAppName, QStringLiteral("Tovrin")}, {kApiBaseUrl, baseUrl}};
}

std::optional<QString> FlavorConfigWrapper::baseUrlOverride(const QString &environmentValue) {
    QString value = environmentValue.trimmed();
    if (value.isEmpty())
        return std::nullopt;
    if (!isAcceptableBaseUrl(value)) {
        AppLogger::warn(QStringLiteral("%1 is not an https address or an http address on this machine; "
                                       "using the built-in server address.")
                            .arg(QLatin1String(kBaseUrlVariable)));
        return std::nullopt;
    }
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}

QMap<QString, QString> FlavorConfigWrapper::values() {
    return storedValues().value_or(developmentDefaults());
}

QString FlavorConfigWrapper::flavor() { return values().value(kFlavor); }

QString FlavorConfigWrapper::apiBaseUrl() { return values().value(kApiBaseUrl); }

bool FlavorConfigWrapper::isAcceptableBaseUrl(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

} // namespace tovrin
