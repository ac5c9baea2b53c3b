#pragma once

#include "nimbra/ads_controller.h"
#include "nimbra/config_repository.h"
#include "nimbra/nimbra_config.h"
#include "nimbra/nimbra_host.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace tovrin {

// The facade of the remote configuration: resolved once at start-up, then held for the run.
class Nimbra {
public:
    // Seams for tests; the program uses the defaults.
    struct Options {
        std::chrono::milliseconds timeLimit = ConfigClient::kDefaultTimeLimit;
        QString assetPath = ConfigRepository::kDefaultAssetPath;
        std::shared_ptr<AdsService> adsService;
    };

    Nimbra(std::shared_ptr<NimbraHost> host, std::shared_ptr<ConfigRepository> repository,
           std::shared_ptr<AdsController> ads);

    // Builds client, repository, ads controller and facade, then refreshes once.
    static QCoro::Task<std::shared_ptr<Nimbra>> initialize(QString baseUrl, std::shared_ptr<NimbraHost> host);
    static QCoro::Task<std::shared_ptr<Nimbra>> initialize(QString baseUrl, std::shared_ptr<NimbraHost> host,
                                                          Options options);

    // Resolves again, applies the ads section and logs the source.
    QCoro::Task<void> refresh();

    const NimbraConfig &config() const { return m_config; }
    AdsController &ads() { return *m_ads; }
    const ConfigRepository &repository() const { return *m_repository; }

private:
    std::shared_ptr<NimbraHost> m_host;
    std::shared_ptr<ConfigRepository> m_repository;
    std::shared_ptr<AdsController> m_ads;
    NimbraConfig m_config = NimbraConfig::unknown(QString());
};

} // namespace tovrin
