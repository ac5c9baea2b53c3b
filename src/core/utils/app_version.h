#pragma once

#include "core/providers/provider_container.h"

#include <QString>

#include <optional>

namespace tovrin {

// "<version>+<build number>", or nothing when the version is unknown.
std::optional<QString> appVersionText(const QString &version, const QString &buildNumber);

// The program's version text, from the values fixed at build time.
extern const Provider<std::optional<QString>> appVersionProvider;

} // namespace tovrin
