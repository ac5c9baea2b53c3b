#pragma once

#include "core/platform/url_scheme_registrar.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace tovrin {

// The first three boot steps. None of them fails: the desktop has no system chrome to set,
// the edge-to-edge answer is not kept, and a failed scheme registration is only a warning.
QCoro::Task<> configureSystemChrome();
QCoro::Task<> initEdgeToEdgeFlag();
QCoro::Task<> registerDesktopUrlProtocol(std::shared_ptr<UrlSchemeRegistrar> registrar, QString executablePath);

} // namespace tovrin
