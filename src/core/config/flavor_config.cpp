#include "core/config/flavor_config.h"

#include "build_config.h"

#include <QHostAddress>
#include <QUrl>

#include <optional>

namespace tovrin {
namespace {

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
    storedValues() = QMap<QString, QString>{{kFlavor, QStringLiteral("production")},
                                            {kAppName, QStringLiteral("Tovrin")},
                                            {kApiBaseUrl, QStringLiteral(TOVRIN_API_BASE_URL)}};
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
