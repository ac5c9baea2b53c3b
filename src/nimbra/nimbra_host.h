#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tovrin {

// What the library needs from the program: a log and raw preference storage.
class NimbraHost {
public:
    virtual ~NimbraHost() = default;
    virtual void log(const QString &message, const std::optional<QString> &error = std::nullopt) = 0;
    // May throw when the stored value cannot be read as a text.
    virtual std::optional<QString> readPref(const QString &key) = 0;
    virtual QCoro::Task<void> writePref(QString key, QString value) = 0;
};

struct NimbraKeys {
    // "nimbra.tovrin.production.config".
    static QString cachedConfig(const QString &appId, const QString &flavorName) {
        return QStringLiteral("nimbra.") + appId + QLatin1Char('.') + flavorName + QStringLiteral(".config");
    }
};

} // namespace tovrin
