#pragma once

#include <QString>

namespace tovrin {

// The platform name sent to the server and used by the configuration's platform filter.
inline QString platformWireName() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

} // namespace tovrin
