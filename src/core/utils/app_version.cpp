/*
 * Joins the build's version and build number into one text, offered to C++ through a provider and
 * to QML as a singleton. The QML engine calls create(), which returns the object that installFor()
 * stored on the engine, so installing must come before QML first uses the singleton. With nothing
 * installed, create() reads the provider through a temporary container.
 */
#include "core/utils/app_version.h"

#include "build_config.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QVariant>

namespace tovrin {

const Provider<std::optional<QString>> appVersionProvider{
    QStringLiteral("appVersionProvider"), [](ProviderContainer &) {
        return std::make_shared<std::optional<QString>>(
            appVersionText(QStringLiteral(TOVRIN_VERSION), QStringLiteral(TOVRIN_BUILD_NUMBER)));
    }};

std::optional<QString> appVersionText(const QString &version, const QString &buildNumber) {
    // A blank half makes the whole text unknown; " 1.2 " and "7" give "1.2+7".
    if (version.trimmed().isEmpty() || buildNumber.trimmed().isEmpty())
        return std::nullopt;
    return version.trimmed() + QLatin1Char('+') + buildNumber.trimmed();
}

namespace {
constexpr const char *kInstalledProperty = "_tovrinAppVersion";
}

AppVersion::AppVersion(std::optional<QString> version, QObject *parent)
    : QObject(parent), m_text(version.value_or(QString())) {}

void AppVersion::installFor(QQmlEngine &engine, AppVersion *version) {
    engine.setProperty(kInstalledProperty, QVariant::fromValue<QObject *>(version));
}

AppVersion *AppVersion::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *installed = qobject_cast<AppVersion *>(engine->property(kInstalledProperty).value<QObject *>())) {
        // Keeps the engine from deleting an object that its installer owns.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    ProviderContainer container;
    return new AppVersion(container.read(appVersionProvider));
}

} // namespace tovrin
