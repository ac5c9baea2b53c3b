#pragma once

#include "nimbra/config_client.h"
#include "nimbra/nimbra_config.h"
#include "nimbra/nimbra_host.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tovrin {

// Decides where the configuration comes from: server, then the cached copy, then the asset,
// then everything off. Never fails.
class ConfigRepository {
public:
    static inline const QString kDefaultAssetPath = QStringLiteral("assets/config/nimbra.json");

    // The asset is read from the resources as ":/" followed by `assetPath`.
    ConfigRepository(std::shared_ptr<ConfigClient> client, std::shared_ptr<NimbraHost> host,
                     QString assetPath = kDefaultAssetPath);

    QCoro::Task<NimbraConfig> resolve();
    ConfigSource source() const { return m_source; }
    QString cacheKey() const;

private:
    QCoro::Task<void> cache(NimbraConfig config);
    std::optional<NimbraConfig> readCache();
    std::optional<NimbraConfig> readAsset();

    std::shared_ptr<ConfigClient> m_client;
    std::shared_ptr<NimbraHost> m_host;
    QString m_appId;
    QString m_assetPath;
    ConfigSource m_source = ConfigSource::none;
};

} // namespace tovrin
