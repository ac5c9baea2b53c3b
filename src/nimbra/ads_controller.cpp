/*
 * Stores each ads configuration it is handed and, when ads are on and a service exists, starts
 * that service, logging a standard exception instead of passing it on.
 */
#include "nimbra/ads_controller.h"

namespace tovrin {

AdsController::AdsController(std::shared_ptr<NimbraHost> host, std::shared_ptr<AdsService> service)
    : m_host(std::move(host)), m_service(std::move(service)) {}

QCoro::Task<void> AdsController::apply(AdsConfig config) {
    // Stored before the early return, so config() is current even when nothing is started.
    m_config = config;
    if (!config.enabled || m_started || !m_service)
        co_return;
    auto service = m_service;
    std::optional<QString> error;
    try {
        auto initializing = service->initialize();
        co_await initializing;
        if (!config.testDeviceIds.isEmpty()) {
            const QStringList ids = config.testDeviceIds;
            auto settingIds = service->setTestDeviceIds(ids);
            co_await settingIds;
        }
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    if (error) {
        m_host->log(QStringLiteral("Ads failed to initialise"), error);
        co_return;
    }
    // Set only after success: a failed start is tried again at the next apply().
    m_started = true;
    m_host->log(QStringLiteral("Ads initialised"));
}

} // namespace tovrin
