#include "core/config/platform_name.h"
#include "core/database/device_storage_service.h"
#include "core/database/local_database.h"
#include "core/database/preferences_service.h"
#include "core/utils/app_logger.h"
#include "nimbra/tovrin_nimbra.h"
#include "support/coro.h"
#include "support/standin/standin_server.h"
#include "support/temp_app_data.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace std::chrono_literals;

namespace {

const QString kCacheKey = QStringLiteral("nimbra.tovrin.production.config");

// One call to the host's log; error stays empty when a failure is reported without a cause, as
// with the 404 and 500 answers below.
struct LogLine {
    QString message;
    std::optional<QString> error;
};

class RecordingHost : public NimbraHost {
public:
    std::vector<LogLine> lines;
    QHash<QString, QString> prefs;
    bool failWrites = false;
    int writes = 0;

    void log(const QString &message, const std::optional<QString> &error) override { lines.push_back({message, error}); }
    std::optional<QString> readPref(const QString &key) override {
        // QHash::value returns an empty string for a missing key, so absence is tested first;
        // otherwise no entry and an entry with empty text would look the same, and CacheProblems
        // needs the second.
        if (!prefs.contains(key))
            return std::nullopt;
        return prefs.value(key);
    }
    // Takes its arguments by value because the coroutine frame then holds its own copies, while a
    // reference could dangle after a suspension. A refused write throws before the counter and the
    // map change, and the exception surfaces where the task is awaited.
    QCoro::Task<void> writePref(QString key, QString value) override {
        if (failWrites)
            throw std::runtime_error("disk full");
        ++writes;
        prefs.insert(key, value);
        co_return;
    }
    QStringList messages() const {
        QStringList out;
        for (const auto &l : lines)
            out.append(l.message);
        return out;
    }
    // The result points into lines, so a later log call may invalidate it when the vector grows,
    // and it must not outlive the host. Of repeated messages the first is returned; null means the
    // message was not logged.
    const LogLine *find(const QString &message) const {
        for (const auto &l : lines) {
            if (l.message == message)
                return &l;
        }
        return nullptr;
    }
};

// Ads are on but limited to android, so on another platform the raw and the filtered configuration
// differ in ads.enabled. That difference lets the first test tell which of the two was cached.
QJsonObject serverConfig() {
    return QJsonObject{{QStringLiteral("appId"), QStringLiteral("tovrin")},
                       {QStringLiteral("version"), 9},
                       {QStringLiteral("ads"), QJsonObject{{QStringLiteral("enabled"), true},
                                                           {QStringLiteral("platforms"), QJsonArray{QStringLiteral("android")}}}},
                       {QStringLiteral("update"), QJsonObject{{QStringLiteral("version"), QStringLiteral("2.0.0")},
                                                              {QStringLiteral("action"), QStringLiteral("optional")},
                                                              {QStringLiteral("url"), QStringLiteral("https://brelo.app/tovrin")}}}};
}

// An address where nothing listens: a stand-in that has already stopped.
QString unreachableBaseUrl() {
    tovrin::test::StandInServer gone;
    return gone.baseUrl();
}

class ConfigResolutionTest : public ::testing::Test {
protected:
    // Uses the host member as it is at the time of the call, so a test that wants an empty one has
    // to assign it first. Without adsService the option is null.
    std::shared_ptr<Nimbra> initialize(const QString &baseUrl, std::chrono::milliseconds limit = 10s,
                                       const QString &asset = ConfigRepository::kDefaultAssetPath,
                                       std::shared_ptr<AdsService> adsService = nullptr) {
        Nimbra::Options options;
        options.timeLimit = limit;
        options.assetPath = asset;
        options.adsService = std::move(adsService);
        return tovrin::test::await(Nimbra::initialize(baseUrl, host, options));
    }

    // GoogleTest builds a new fixture for every test, so call counts, stored preferences and log
    // lines do not carry over between tests.
    tovrin::test::StandInServer server;
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    const QString route = tovrin::test::StandInServer::kConfigRoute;
    const QString missingAsset = QStringLiteral("assets/config/missing.json");
};

} // namespace

TEST_F(ConfigResolutionTest, ServerAnswerIsUsedCachedAndFiltered) {
    server.setConfig(serverConfig());
    auto nimbra = initialize(server.baseUrl());

    EXPECT_EQ(nimbra->repository().source(), ConfigSource::server);
    EXPECT_EQ(nimbra->config().version, 9);
    EXPECT_EQ(nimbra->config().update.action, AppUpdateAction::optional);
    EXPECT_FALSE(nimbra->config().ads.enabled) << "android only";
    EXPECT_FALSE(nimbra->ads().config().enabled);
    // The cache holds the configuration as received, before the platform filter.
    const NimbraConfig cached = NimbraConfig::fromJson(QJsonDocument::fromJson(host->prefs.value(kCacheKey).toUtf8()).object());
    // True here but false in nimbra->config(): storing the filtered form would lose what the
    // server said.
    EXPECT_TRUE(cached.ads.enabled);
    EXPECT_EQ(cached, NimbraConfig::fromJson(serverConfig()));
    EXPECT_EQ(host->messages(), QStringList{QStringLiteral("nimbra ready: config=server")});

    // One plain GET: the app's path, flavour and platform, and no credentials.
    EXPECT_EQ(server.callCount(route), 1);
    const auto request = server.lastRequest(route);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->path, QStringLiteral("/api/v1/apps/tovrin/config"));
    EXPECT_EQ(request->query.queryItemValue(QStringLiteral("flavor")), QStringLiteral("production"));
    EXPECT_EQ(request->query.queryItemValue(QStringLiteral("platform")), platformWireName());
    EXPECT_TRUE(request->header("authorization").isEmpty());
    EXPECT_TRUE(request->header("x-tovrin-platform").isEmpty());
}

TEST_F(ConfigResolutionTest, UnreachableServerFallsBackToTheCache) {
    NimbraConfig cached = NimbraConfig::unknown(QStringLiteral("tovrin"));
    cached.version = 5;
    host->prefs.insert(kCacheKey, QString::fromUtf8(cached.toJson()));
    auto nimbra = initialize(unreachableBaseUrl());

    EXPECT_EQ(nimbra->repository().source(), ConfigSource::cache);
    EXPECT_EQ(nimbra->config().version, 5);
    const LogLine *failed = host->find(QStringLiteral("Config fetch failed: Could not reach the config server."));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->error.has_value());
    EXPECT_EQ(host->messages().last(), QStringLiteral("nimbra ready: config=cache"));
}

// The two status rows expect no cause in the log, the four body rows do. The wrong kind row is
// valid JSON, but its ads section is text where an object is required. The huge row is valid JSON
// too, 2 * 1024 * 1024 + 12 = 2097164 bytes long, so it fails by size and not by syntax. A new
// server and host per row keep counts, logs and preferences apart.
TEST_F(ConfigResolutionTest, FailedFetchesNameTheirCauseAndFallBack) {
    const struct {
        const char *what;
        std::function<void(tovrin::test::StandInServer &)> arrange;
        QString logged;
        bool withError;
    } cases[] = {
        {"404", [&](auto &s) { s.failWithStatus(route, 404); },
         QStringLiteral("Config fetch failed: The server does not recognise 'tovrin'."), false},
        {"500", [&](auto &s) { s.failWithStatus(route, 500, "{}"); },
         QStringLiteral("Config fetch failed: Config server returned 500."), false},
        {"array", [&](auto &s) { s.failWithBody(route, "[1,2]"); },
         QStringLiteral("Config fetch failed: Config response was not readable."), true},
        {"not json", [&](auto &s) { s.failWithBody(route, "<html>"); },
         QStringLiteral("Config fetch failed: Config response was not readable."), true},
        {"wrong kind", [&](auto &s) { s.failWithBody(route, R"({"ads":"yes"})"); },
         QStringLiteral("Config fetch failed: Config response was not readable."), true},
        {"huge", [&](auto &s) { s.failWithBody(route, "{\"appId\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}"); },
         QStringLiteral("Config fetch failed: Config response was not readable."), true},
    };
    for (const auto &c : cases) {
        tovrin::test::StandInServer s;
        c.arrange(s);
        host = std::make_shared<RecordingHost>();
        auto nimbra = initialize(s.baseUrl());
        EXPECT_EQ(s.callCount(route), 1) << c.what;
        const LogLine *failed = host->find(c.logged);
        ASSERT_TRUE(failed) << c.what << ": " << host->messages().join(" | ").toStdString();
        EXPECT_EQ(failed->error.has_value(), c.withError) << c.what;
        if (QByteArray(c.what) == "huge") {
            EXPECT_TRUE(failed->error->contains(QStringLiteral("larger than 1048576 bytes")));
        }
        // No cache: the shipped asset answers.
        EXPECT_EQ(nimbra->repository().source(), ConfigSource::bundled) << c.what;
        EXPECT_EQ(nimbra->config().appId, QStringLiteral("tovrin"));
        EXPECT_FALSE(host->prefs.contains(kCacheKey)) << c.what;
    }
}

TEST_F(ConfigResolutionTest, ServerThatNeverAnswersIsCutOffByTheTimeLimit) {
    server.hang(route);
    // The stand-in takes the request on this test's own busy event loop: the limit is long enough
    // for it to be taken first, and short enough to see it end the exchange.
    auto nimbra = initialize(server.baseUrl(), 2000ms);
    // One recorded call shows that the request arrived, so the failure is the limit running out
    // and not a refused connection.
    EXPECT_EQ(server.callCount(route), 1);
    const LogLine *failed = host->find(QStringLiteral("Config fetch failed: Could not reach the config server."));
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->error && failed->error->contains(QStringLiteral("2000 ms")));
    EXPECT_EQ(nimbra->repository().source(), ConfigSource::bundled);
}

// Three independent cases; the host is replaced before the second and third so that earlier log
// lines and stored text cannot satisfy a later check.
TEST_F(ConfigResolutionTest, CacheProblems) {
    // An empty cached text counts as no cache and is not logged.
    host->prefs.insert(kCacheKey, QString());
    auto nimbra = initialize(unreachableBaseUrl());
    EXPECT_EQ(nimbra->repository().source(), ConfigSource::bundled);
    EXPECT_FALSE(host->messages().join('\n').contains(QStringLiteral("Cached config")));

    // Unreadable cached text is logged with its error.
    host = std::make_shared<RecordingHost>();
    host->prefs.insert(kCacheKey, QStringLiteral("{not json"));
    nimbra = initialize(unreachableBaseUrl());
    EXPECT_EQ(nimbra->repository().source(), ConfigSource::bundled);
    const LogLine *unreadable = host->find(QStringLiteral("Cached config unreadable"));
    ASSERT_TRUE(unreadable);
    EXPECT_TRUE(unreadable->error.has_value());

    // A failed cache write is logged and the server's answer still stands.
    host = std::make_shared<RecordingHost>();
    host->failWrites = true;
    nimbra = initialize(server.baseUrl());
    EXPECT_EQ(nimbra->repository().source(), ConfigSource::server);
    const LogLine *notCached = host->find(QStringLiteral("Could not cache config"));
    ASSERT_TRUE(notCached);
    EXPECT_EQ(notCached->error, QStringLiteral("disk full"));
}

// All the starts share one host, so the text stored by the first is still there for the second.
// The counter reads 1 after the same answer came twice, and 2 once the version goes from 9 to 10.
TEST_F(ConfigResolutionTest, CacheIsWrittenOnlyWhenTheConfigurationChanged) {
    server.setConfig(serverConfig());
    initialize(server.baseUrl());
    initialize(server.baseUrl());
    EXPECT_EQ(host->writes, 1);

    QJsonObject changed = serverConfig();
    changed.insert(QStringLiteral("version"), 10);
    server.setConfig(changed);
    initialize(server.baseUrl());
    EXPECT_EQ(host->writes, 2);
    EXPECT_EQ(NimbraConfig::fromJson(QJsonDocument::fromJson(host->prefs.value(kCacheKey).toUtf8()).object()).version, 10);
}

// Takes away the sources in turn: no server, no stored preference and an asset path that does not
// load. The start still completes, with the unknown configuration for this app.
TEST_F(ConfigResolutionTest, NothingAtAllRunsWithEverythingOff) {
    auto nimbra = initialize(unreachableBaseUrl(), 10s, missingAsset);
    EXPECT_EQ(nimbra->repository().source(), ConfigSource::none);
    EXPECT_EQ(nimbra->config(), NimbraConfig::unknown(QStringLiteral("tovrin")));
    ASSERT_TRUE(host->find(QStringLiteral("Bundled config unreadable at assets/config/missing.json")));
    EXPECT_TRUE(host->find(QStringLiteral("Bundled config unreadable at assets/config/missing.json"))->error.has_value());
    // Takes the last two lines because the failed fetch and the unreadable asset are logged ahead
    // of them; their order is checked as well.
    EXPECT_EQ(host->messages().mid(host->messages().size() - 2),
              (QStringList{QStringLiteral("No config from any source — running with everything off"),
                           QStringLiteral("nimbra ready: config=none")}));
}

// Uses ConfigClient directly, without Nimbra or the fixture's server. The refusal comes back as a
// failed result and not as an exception, with the same message as an unreachable server.
TEST_F(ConfigResolutionTest, BaseAddressThatIsNotHttpsIsRefusedWithoutARequest) {
    ConfigClient client(QStringLiteral("http://config.example.com"));
    const auto result = tovrin::test::await(client.fetch());
    ASSERT_FALSE(result.isOk());
    EXPECT_EQ(result.failure()->message(), QStringLiteral("Could not reach the config server."));
    EXPECT_EQ(result.failure()->typeName(), QStringLiteral("NimbraUnavailable"));
}

namespace {

class FailingAdsService : public AdsService {
public:
    int starts = 0;
    QCoro::Task<void> initialize() override {
        ++starts;
        throw std::runtime_error("no ads sdk");
        // Not reached, but its presence makes the function a coroutine. Without it the exception
        // would leave the call directly instead of being kept in the task for whoever awaits it.
        co_return;
    }
    QCoro::Task<void> setTestDeviceIds(QStringList) override { co_return; }
};

} // namespace

// The ads section is replaced by one without platforms, so the filter leaves the flag on for any
// build. enabled describes the configuration and started() the service, so a failing service
// affects the second and not the first.
TEST_F(ConfigResolutionTest, AdsFlagStaysWhenTheAdsServiceFailsToStart) {
    QJsonObject config = serverConfig();
    config.insert(QStringLiteral("ads"), QJsonObject{{QStringLiteral("enabled"), true}});
    server.setConfig(config);
    auto ads = std::make_shared<FailingAdsService>();
    auto nimbra = initialize(server.baseUrl(), 10s, ConfigRepository::kDefaultAssetPath, ads);
    EXPECT_TRUE(nimbra->ads().config().enabled);
    EXPECT_FALSE(nimbra->ads().started());
    ASSERT_TRUE(host->find(QStringLiteral("Ads failed to initialise")));
    // Not started, so a later refresh tries again.
    tovrin::test::await(nimbra->refresh());
    EXPECT_EQ(ads->starts, 2);
}

TEST(TovrinNimbra, HostLogsAndStoresThroughThePreferences) {
    tovrin::test::TempAppData data;
    auto db = std::make_shared<LocalDatabase>();
    tovrin::test::await(db->init());
    auto prefs = std::make_shared<PreferencesService>(db->prefsBox());

    QStringList console;
    std::vector<std::pair<AppLogger::Level, QString>> logged;
    // The printer and listener are static settings that refer to local containers, so they are
    // reset below before those go out of scope; a later log call would otherwise write into
    // destroyed objects.
    AppLogger::setConsolePrinter([&](const QString &line) { console.append(line); });
    AppLogger::setListener([&](AppLogger::Level level, const QString &m) { logged.emplace_back(level, m); });

    tovrin::test::StandInServer server;
    auto nimbra = tovrin::test::await(initializeTovrinNimbra(DeviceStorageService::memoryOnly(), prefs, server.baseUrl(), {}));
    TovrinNimbraHost host(prefs);
    host.log(QStringLiteral("Config fetch failed: x"), QStringLiteral("boom"));
    AppLogger::setConsolePrinter({});
    AppLogger::setListener({});

    EXPECT_EQ(nimbra->repository().source(), ConfigSource::server);
    EXPECT_TRUE(prefs->readRaw(kCacheKey).has_value());
    EXPECT_TRUE(console.contains(QStringLiteral("tovrin boot: [nimbra] nimbra ready: config=server")));
    // One line comes from the start, the other from the direct host.log call. Without an error a
    // line is logged as Info; with one it becomes a Warning and has the cause appended after a
    // dash.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0], std::make_pair(AppLogger::Level::Info, QStringLiteral("[nimbra] nimbra ready: config=server")));
    EXPECT_EQ(logged[1], std::make_pair(AppLogger::Level::Warning, QStringLiteral("[nimbra] Config fetch failed: x — boom")));
}

// FAIL is reached when nothing was thrown; an exception of another type passes the catch and fails
// the test too.
TEST(TovrinNimbra, ProviderMustBeOverridden) {
    ProviderContainer container;
    try {
        container.read(nimbraProvider);
        FAIL() << "expected a failure";
    } catch (const ProviderNotOverridden &e) {
        EXPECT_STREQ(e.what(), "nimbraProvider must be overridden in main()");
    }
}
