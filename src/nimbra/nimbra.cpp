#include "nimbra/nimbra.h"

namespace tovrin {

Nimbra::Nimbra(std::shared_ptr<NimbraHost> host, std::shared_ptr<ConfigRepository> repository,
               std::shared_ptr<AdsController> ads)
    : m_host(std::move(host)), m_repository(std::move(repository)), m_ads(std::move(ads)) {}

QCoro::Task<std::shared_ptr<Nimbra>> Nimbra::initialize(QString baseUrl, std::shared_ptr<NimbraHost> host) {
    const Options defaults;
    co_return co_await initialize(baseUrl, host, defaults);
}

QCoro::Task<std::shared_ptr<Nimbra>> Nimbra::initialize(QString baseUrl, std::shared_ptr<NimbraHost> host,
                                                        Options options) {
    auto client = std::make_shared<ConfigClient>(baseUrl, QStringLiteral("tovrin"), options.timeLimit);
    auto repository = std::make_shared<ConfigRepository>(client, host, options.assetPath);
    auto ads = std::make_shared<AdsController>(host, options.adsService);
    auto nimbra = std::make_shared<Nimbra>(host, repository, ads);
    co_await nimbra->refresh();
    co_return nimbra;
}

QCoro::Task<void> Nimbra::refresh() {
    auto repository = m_repository;
    const NimbraConfig resolved = co_await repository->resolve();
    m_config = resolved;
    const AdsConfig ads = resolved.ads;
    co_await m_ads->apply(ads);
    m_host->log(QStringLiteral("nimbra ready: config=") + configSourceName(m_repository->source()));
}

} // namespace tovrin
