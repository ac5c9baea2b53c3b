#pragma once

#include "nimbra/nimbra_config.h"
#include "nimbra/nimbra_result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace tovrin {

// The one plain request of the configuration: no token, no headers of the program's own, and a
// hard limit on the whole exchange (Qt only offers an inactivity limit).
class ConfigClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{10000};
    static constexpr qint64 kMaxReplyBytes = 1024 * 1024;
    static inline const QString kDefaultAppId = QStringLiteral("tovrin");

    explicit ConfigClient(QString baseUrl, QString appId = kDefaultAppId,
                          std::chrono::milliseconds timeLimit = kDefaultTimeLimit, qint64 maxReplyBytes = kMaxReplyBytes);
    ~ConfigClient();
    ConfigClient(const ConfigClient &) = delete;
    ConfigClient &operator=(const ConfigClient &) = delete;

    const QString &appId() const { return m_appId; }
    // "<base>/api/v1/apps/<app id>/config?flavor=production&platform=<this platform>".
    QString configUrl() const;

    QCoro::Task<NimbraResult<NimbraConfig>> fetch();

private:
    QString m_baseUrl;
    QString m_appId;
    std::chrono::milliseconds m_timeLimit;
    qint64 m_maxReplyBytes;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace tovrin
