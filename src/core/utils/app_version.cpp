#include "core/utils/app_version.h"

#include "build_config.h"

namespace tovrin {

const Provider<std::optional<QString>> appVersionProvider{
    QStringLiteral("appVersionProvider"), [](ProviderContainer &) {
        return std::make_shared<std::optional<QString>>(
            appVersionText(QStringLiteral(TOVRIN_VERSION), QStringLiteral(TOVRIN_BUILD_NUMBER)));
    }};

std::optional<QString> appVersionText(const QString &version, const QString &buildNumber) {
    if (version.trimmed().isEmpty() || buildNumber.trimmed().isEmpty())
        return std::nullopt;
    return version.trimmed() + QLatin1Char('+') + buildNumber.trimmed();
}

} // namespace tovrin
