#pragma once

#include <QMap>
#include <QString>

#include <optional>

namespace tovrin {

// The build flavour's values: set once by init() before anything reads them;
// before that the development defaults answer.
class FlavorConfigWrapper {
public:
    static inline const QString kFlavor = QStringLiteral("flavor");
    static inline const QString kAppName = QStringLiteral("app_name");
    static inline const QString kApiBaseUrl = QStringLiteral("api_base_url");

    // Reads TOVRIN_API_BASE_URL once: an https or loopback http address there replaces the
    // build's server address (development against the stand-in server).
    static void init();
    static QMap<QString, QString> values();
    static QString flavor();
    static QString apiBaseUrl();

    // Whether `url` may be used as a server base address: https, or http on loopback (tests).
    static bool isAcceptableBaseUrl(const QString &url);
    // The override that an environment value gives: nothing when empty; refused with one
    // warning (which does not repeat the value) when it is not an acceptable address.
    static std::optional<QString> baseUrlOverride(const QString &environmentValue);

    static inline const char *const kBaseUrlVariable = "TOVRIN_API_BASE_URL";
};

} // namespace tovrin
