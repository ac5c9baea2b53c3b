#pragma once

#include "nimbra/nimbra_config.h"
#include "nimbra/nimbra_host.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tovrin {

// The mobile-ads service of a platform that has one.
class AdsService {
public:
    virtual ~AdsService() = default;
    virtual QCoro::Task<void> initialize() = 0;
    virtual QCoro::Task<void> setTestDeviceIds(QStringList ids) = 0;
};

// Keeps the ads section last applied; the rest of the program reads only its enabled flag.
// The desktop has no ads service, so nothing is started there.
class AdsController {
public:
    explicit AdsController(std::shared_ptr<NimbraHost> host, std::shared_ptr<AdsService> service = nullptr);

    QCoro::Task<void> apply(AdsConfig config);
    const AdsConfig &config() const { return m_config; }
    bool started() const { return m_started; }

private:
    std::shared_ptr<NimbraHost> m_host;
    std::shared_ptr<AdsService> m_service;
    AdsConfig m_config;
    bool m_started = false;
};

} // namespace tovrin
