#pragma once

#include <QMap>
#include <QString>

namespace tovrin {

// The build flavour's values: set once by init() before anything reads them;
// before that the development defaults answer.
class FlavorConfigWrapper {
public:
    static inline const QString kFlavor = QStringLiteral("flavor");
    static inline const QString kAppName = QStringLiteral("app_name");
    static inline const QString kApiBaseUrl = QStringLiteral("api_base_url");

    static void init();
    static QMap<QString, QString> values();
    static QString flavor();
    static QString apiBaseUrl();

    // Whether `url` may be used as a server base address: https, or http on loopback (tests).
    static bool isAcceptableBaseUrl(const QString &url);
};

} // namespace tovrin
