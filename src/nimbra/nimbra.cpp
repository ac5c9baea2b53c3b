/*
 * Connects loading the configuration with starting the ads. initialize() gives the same host to
 * the repository, the ads controller and the facade, and waits for one refresh(), so the caller
 * receives an object whose configuration is already resolved. Each refresh() resolves first and
 * then hands the ads section to the controller.
 */
#include "nimbra/nimbra.h"

namespace tovrin {

Nimbra::Nimbra(std::shared_ptr<NimbraHost> host, std::shared_ptr<ConfigRepository> repository,
               std::shared_ptr<AdsController> ads)
    : m_host(std::move(host)), m_repository(std::move(repository)), m_ads(std::move(ads)) {}

QCoro::Task<std::shared_ptr<Nimbra>> Nimbra::initialize(QString baseUrl, std::shared_ptr<NimbraHost> host) {
    const Options defaults;
    auto initializing = initialize(baseUrl, host, defaults);
    co_return co_await initializing;
}

QCoro::Task<std::shared_ptr<Nimbra>> Nimbra::initialize(QString baseUrl, std::shared_ptr<NimbraHost> host,
                                                        Options options) {
    auto client = std::make_shared<ConfigClient>(baseUrl, ConfigClient::kDefaultAppId, options.timeLimit);
    auto repository = std::make_shared<ConfigRepository>(client, host, options.assetPath);
    auto ads = std::make_shared<AdsController>(host, options.adsService);
    auto nimbra = std::make_shared<Nimbra>(host, repository, ads);
    auto refreshing = nimbra->refresh();
    co_await refreshing;
    co_return nimbra;
}

QCoro::Task<void> Nimbra::refresh() {
    // The local pointer keeps the repository alive across the wait.
    auto repository = m_repository;
    auto resolving = repository->resolve();
    const NimbraConfig resolved = co_await resolving;
    // Stored before the ads are applied, so config() already gives the new values while the ads
    // service is still starting.
    m_config = resolved;
    auto adsController = m_ads;
    auto applying = adsController->apply(resolved.ads);
    co_await applying;
    m_host->log(QStringLiteral("nimbra ready: config=") + configSourceName(repository->source()));
}

} // namespace tovrin
