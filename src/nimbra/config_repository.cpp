/*
 * Picks one configuration out of up to three copies and remembers which source it came from.
 * resolve() passes a server answer to cache(), which stores it as JSON text; when a later fetch
 * fails, readCache() decodes that text. The cached and the bundled copy go through the same
 * decode(), so both must satisfy NimbraConfig::fromJson(). The cache holds the full configuration,
 * and forPlatform() is applied only to what is returned.
 */
#include "nimbra/config_repository.h"

#include <QFile>
#include <QJsonDocument>

namespace tovrin {
namespace {

// Decodes a JSON object and reads it; throws with a readable text on any error.
NimbraConfig decode(const QByteArray &text) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw NimbraFormatError(parseError.errorString());
    if (!document.isObject())
        throw NimbraFormatError(QStringLiteral("not a JSON object"));
    return NimbraConfig::fromJson(document.object());
}

} // namespace

// The app id is read through m_client because the parameter has been moved from by then. This
// needs a non-null client, and m_client declared ahead of m_appId.
ConfigRepository::ConfigRepository(std::shared_ptr<ConfigClient> client, std::shared_ptr<NimbraHost> host,
                                   QString assetPath)
    : m_client(std::move(client)), m_host(std::move(host)), m_appId(m_client->appId()),
      m_assetPath(std::move(assetPath)) {}

// The id and flavor are part of the key, so another app id never reads this one's copy.
QString ConfigRepository::cacheKey() const {
    return NimbraKeys::cachedConfig(m_appId, nimbraFlavorName(NimbraFlavor::production));
}

QCoro::Task<NimbraConfig> ConfigRepository::resolve() {
    auto client = m_client;
    auto fetching = client->fetch();
    const NimbraResult<NimbraConfig> fetched = co_await fetching;
    if (const auto config = fetched.valueOrNull()) {
        // A failed write is only logged inside cache(), so the fetched configuration is used all
        // the same.
        auto caching = cache(*config);
        co_await caching;
        m_source = ConfigSource::server;
        co_return config->forPlatform();
    }
    const auto failure = fetched.failure();
    m_host->log(QStringLiteral("Config fetch failed: ") + failure->message(), failure->cause());

    // Missing, empty and undecodable copies all come back as no value, which leads on to the
    // bundled asset.
    if (const auto cached = readCache()) {
        m_source = ConfigSource::cache;
        co_return cached->forPlatform();
    }
    if (const auto bundled = readAsset()) {
        m_source = ConfigSource::bundled;
        co_return bundled->forPlatform();
    }
    m_host->log(QStringLiteral("No config from any source — running with everything off"));
    m_source = ConfigSource::none;
    co_return NimbraConfig::unknown(m_appId);
}

QCoro::Task<void> ConfigRepository::cache(NimbraConfig config) {
    auto host = m_host;
    std::optional<QString> error;
    try {
        const QString text = QString::fromUtf8(config.toJson());
        const QString key = cacheKey();
        // Unchanged configuration is not written again: most starts fetch the same one.
        std::optional<QString> current;
        // If this read throws, `current` stays empty, differs from the text, and the write is
        // still tried.
        try {
            current = host->readPref(key);
        } catch (const std::exception &) {
        }
        // Comparing texts works because toJson() writes its keys in a fixed order, so equal
        // configurations give equal text.
        if (current != text) {
            auto written = host->writePref(key, text);
            co_await written;
        }
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    if (error)
        host->log(QStringLiteral("Could not cache config"), error);
}

std::optional<NimbraConfig> ConfigRepository::readCache() {
    try {
        const std::optional<QString> text = m_host->readPref(cacheKey());
        if (!text || text->isEmpty())
            return std::nullopt;
        return decode(text->toUtf8());
    } catch (const std::exception &e) {
        m_host->log(QStringLiteral("Cached config unreadable"), QString::fromStdString(e.what()));
        return std::nullopt;
    }
}

std::optional<NimbraConfig> ConfigRepository::readAsset() {
    try {
        QFile file(QStringLiteral(":/") + m_assetPath);
        // Thrown into the catch below, so a missing asset is logged the same way as a malformed
        // one.
        if (!file.open(QIODevice::ReadOnly))
            throw NimbraFormatError(file.errorString());
        return decode(file.readAll());
    } catch (const std::exception &e) {
        m_host->log(QStringLiteral("Bundled config unreadable at ") + m_assetPath, QString::fromStdString(e.what()));
        return std::nullopt;
    }
}

} // namespace tovrin
