#pragma once

#include "core/platform/url_launcher.h"
#include "features/onboarding/domain/app_update_usecases.h"
#include "nimbra/nimbra.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// The update check against the configuration the facade resolved at start-up.
class AppUpdateService {
public:
    // The installed version text as the program knows it ("1.4.0+27"), or nothing.
    using InstalledVersion = std::function<std::optional<QString>()>;

    AppUpdateService(std::shared_ptr<Nimbra> nimbra, InstalledVersion installedVersion,
                     std::shared_ptr<UrlLauncher> launcher);
    virtual ~AppUpdateService() = default;

    // The update to offer, or nothing. Throws when the installed version is unknown. A malformed
    // announced version offers nothing and logs a warning.
    virtual QCoro::Task<std::optional<AppUpdateDecision>> evaluate();
    // True when the download address was handed to the system browser. Only https addresses are
    // handed over: anything else (http, mailto, file, empty, unparsable) yields false untried.
    virtual QCoro::Task<bool> open(AppUpdateDecision decision);

private:
    std::shared_ptr<Nimbra> m_nimbra;
    InstalledVersion m_installedVersion;
    std::shared_ptr<UrlLauncher> m_launcher;
};

} // namespace tovrin
