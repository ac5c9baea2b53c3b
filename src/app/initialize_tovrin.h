#pragma once

#include "app/app_link_receiver.h"
#include "app/app_scope.h"
#include "core/platform/url_scheme_registrar.h"
#include "core/utils/toasts.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovrin {

// What the boot steps work with; tests replace parts of it.
struct BootDependencies {
    std::shared_ptr<UrlSchemeRegistrar> urlSchemeRegistrar;
    QString executablePath;
    // The folder of the preferences box; empty means the application support directory.
    QString appDataDir;
    // The toasts the QML engine shows; the container hands them to C++ callers.
    std::shared_ptr<Toasts> toasts;
    // Elapsed microseconds for the trace; empty means a real stopwatch.
    std::function<qint64()> clock;
    // Where app links arrive (this start's command line and forwarded ones); empty means none.
    std::shared_ptr<AppLinkReceiver> appLinkReceiver;
};

BootDependencies defaultBootDependencies();

// Runs the timed boot steps in order and completes with the application's scope, or fails with
// the first step's error.
QCoro::Task<std::unique_ptr<AppScope>> initializeTovrin(BootDependencies deps);

} // namespace tovrin
