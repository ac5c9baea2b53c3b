/*
 * Checks the announced update against the installed version and hands an accepted download page to
 * the system. evaluate() reduces both to plain version text and leaves the decision to
 * AppUpdateUsecases; its result is what a caller later passes to open(), which filters the address
 * before launching.
 */
#include "features/onboarding/domain/app_update_service.h"

#include "core/utils/app_logger.h"

#include <QUrl>

#include <stdexcept>

namespace tovrin {

AppUpdateService::AppUpdateService(std::shared_ptr<Nimbra> nimbra, InstalledVersion installedVersion,
                                   std::shared_ptr<UrlLauncher> launcher)
    : m_nimbra(std::move(nimbra)), m_installedVersion(std::move(installedVersion)), m_launcher(std::move(launcher)) {}

QCoro::Task<std::optional<AppUpdateDecision>> AppUpdateService::evaluate() {
    // An unset callback counts as an unknown version and ends in the same throw as blank text.
    const std::optional<QString> installed = m_installedVersion ? m_installedVersion() : std::nullopt;
    if (!installed || installed->trimmed().isEmpty())
        throw std::runtime_error("The installed version is unknown");
    // The version name without the build number.
    const QString name = installed->section(QLatin1Char('+'), 0, 0).trimmed();
    const AppUpdateConfig &update = m_nimbra->config().update;
    const QString announced = update.version.trimmed();
    // An action of none or a blank version is the ordinary no-update case, so it passes without a
    // warning.
    if (update.action != AppUpdateAction::none && !announced.isEmpty() &&
        !AppUpdateUsecases::isVersionText(announced)) {
        // Cutting to 64 characters and collapsing whitespace keeps remote text on one short log
        // line.
        AppLogger::warn(QStringLiteral("Ignoring the announced update: \"%1\" is not a version number").arg(announced.left(64).simplified()));
        co_return std::nullopt;
    }
    co_return AppUpdateUsecases::evaluate(update, name);
}

QCoro::Task<bool> AppUpdateService::open(AppUpdateDecision decision) {
    const QUrl url(decision.address.trimmed(), QUrl::StrictMode);
    // The address comes from the network: only a web page over TLS reaches the system.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        co_return false;
    auto launch = m_launcher->launch(url, LaunchMode::PlatformDefault);
    co_return co_await launch;
}

} // namespace tovrin
