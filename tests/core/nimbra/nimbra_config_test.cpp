/*
 * Checks how NimbraConfig is read from JSON, narrowed to the running platform and written back,
 * along with its enum names and the NimbraResult type that carries a value or a failure. The
 * reading tests go through read and compare fields or the complete value, with
 * NimbraConfig::unknown as the everything-off baseline. Reading is lenient in some places, where
 * odd values are converted or ignored, and strict in others, where a wrong kind throws
 * NimbraFormatError.
 */
#include "core/config/platform_name.h"
#include "nimbra/nimbra_config.h"
#include "nimbra/nimbra_result.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

// Text that does not parse yields a null document, whose object() is empty, so a typo in a test's
// JSON reads as an empty configuration instead of failing here.
NimbraConfig read(const char *json) { return NimbraConfig::fromJson(QJsonDocument::fromJson(json).object()); }

// Gives a known platform other than the one running: windows on linux, and linux on anything else.
QString otherPlatform() { return platformWireName() == QLatin1String("linux") ? "windows" : "linux"; }

} // namespace

TEST(NimbraConfig, EmptyObjectReadsAsEverythingOff) {
    const NimbraConfig config = read("{}");
    EXPECT_EQ(config, NimbraConfig::unknown(QString()));
    EXPECT_EQ(config.appId, QString());
    EXPECT_EQ(config.version, 0);
    EXPECT_FALSE(config.ads.enabled);
    EXPECT_FALSE(config.ads.platforms.has_value());
    EXPECT_EQ(config.update.action, AppUpdateAction::none);
    EXPECT_TRUE(config.update.version.isEmpty() && config.update.url.isEmpty() && config.update.releaseNotes.isEmpty());
    // Null sections and values count as absent.
    EXPECT_EQ(read(R"({"appId":null,"version":null,"ads":null,"update":null})"), NimbraConfig::unknown(QString()));
}

// The version is cut towards zero, so -3.9 gives -3 and not -4. An action has to match exactly,
// without trimming, while the other update texts are trimmed and accept numbers and booleans in
// text form. A test device id of 7 becomes "7", but an ad unit of 3 is dropped. A platform list
// keeps its known names; when none is left the limit is unset, which means every platform.
TEST(NimbraConfig, ReadsValues) {
    const struct {
        const char *json;
        std::function<bool(const NimbraConfig &)> check;
        const char *what;
    } cases[] = {
        {R"({"version":3.9})", [](auto &c) { return c.version == 3; }, "version truncated"},
        {R"({"version":-3.9})", [](auto &c) { return c.version == -3; }, "negative version truncated"},
        {R"({"update":{"action":"required"}})", [](auto &c) { return c.update.action == AppUpdateAction::required; }, "required"},
        {R"({"update":{"action":"optional"}})", [](auto &c) { return c.update.action == AppUpdateAction::optional; }, "optional"},
        {R"({"update":{"action":"Required"}})", [](auto &c) { return c.update.action == AppUpdateAction::none; }, "case"},
        {R"({"update":{"action":" optional "}})", [](auto &c) { return c.update.action == AppUpdateAction::none; }, "blanks"},
        {R"({"update":{"action":1}})", [](auto &c) { return c.update.action == AppUpdateAction::none; }, "number action"},
        {R"({"update":{"version":"  1.2.0 \n","url":" https://x ","releaseNotes":" n "}})",
         [](auto &c) { return c.update.version == "1.2.0" && c.update.url == "https://x" && c.update.releaseNotes == "n"; },
         "trimmed texts"},
        {R"({"update":{"version":2,"url":true}})", [](auto &c) { return c.update.version == "2" && c.update.url == "true"; },
         "update texts in text form"},
        {R"({"ads":{"testDeviceIds":["a",7]}})", [](auto &c) { return c.ads.testDeviceIds == QStringList{"a", "7"}; }, "ids"},
        {R"({"ads":{"android":{"banner":"b","rewarded":3}}})",
         [](auto &c) { return c.ads.android.banner == "b" && !c.ads.android.rewarded && !c.ads.android.interstitial; },
         "ad units"},
        {R"({"ads":{"platforms":[]}})", [](auto &c) { return !c.ads.platforms; }, "empty list is every platform"},
        {R"({"ads":{"platforms":["bogus",1]}})", [](auto &c) { return !c.ads.platforms; }, "no known name is every platform"},
        {R"({"ads":{"platforms":"windows"}})", [](auto &c) { return !c.ads.platforms; }, "not an array is every platform"},
        {R"({"ads":{"platforms":["ios","bogus"]}})",
         [](auto &c) { return c.ads.platforms == std::set<StorePlatform>{StorePlatform::ios}; }, "unknown names dropped"},
    };
    for (const auto &c : cases)
        EXPECT_TRUE(c.check(read(c.json))) << c.what;
}

// Marks the border of the lenient reading above: 3.9 is accepted as a version but "3" is not, and
// platforms may be plain text where testDeviceIds may not. One such value throws for the whole
// configuration, so no partly read one comes back.
TEST(NimbraConfig, WrongKindsFailTheWholeRead) {
    const char *bad[] = {
        R"({"appId":5})",          R"({"version":"3"})",          R"({"ads":"yes"})",
        R"({"update":[]})",        R"({"ads":{"enabled":"true"}})", R"({"ads":{"testDeviceIds":"x"}})",
        R"({"ads":{"android":1}})", R"({"ads":{"ios":"x"}})",
    };
    for (const char *json : bad)
        EXPECT_THROW(read(json), NimbraFormatError) << json;
}

// The filter can turn ads off but not on, as the last row shows: this platform is listed, yet
// enabled stays false. An unset, empty or wholly unknown list leaves the flag as it was. The row
// with android alone expects false, which holds on builds whose platform is not android.
TEST(NimbraConfig, PlatformFilterUsesThisBuildsPlatform) {
    const QString here = platformWireName();
    const struct {
        QString ads;
        bool enabledAfterFilter;
    } cases[] = {
        {QStringLiteral(R"({"enabled":true})"), true},
        {QStringLiteral(R"({"enabled":true,"platforms":["%1","bogus"]})").arg(here), true},
        {QStringLiteral(R"({"enabled":true,"platforms":["android"]})"), false},
        {QStringLiteral(R"({"enabled":true,"platforms":["%1"]})").arg(otherPlatform()), false},
        {QStringLiteral(R"({"enabled":true,"platforms":[]})"), true},
        {QStringLiteral(R"({"enabled":true,"platforms":["nothing"]})"), true},
        {QStringLiteral(R"({"enabled":false,"platforms":["%1"]})").arg(here), false},
    };
    for (const auto &c : cases) {
        const QByteArray json = QStringLiteral(R"({"appId":"tovrin","version":4,"ads":%1,"update":{"action":"optional"}})")
                                    .arg(c.ads)
                                    .toUtf8();
        const NimbraConfig config = read(json.constData());
        const NimbraConfig filtered = config.forPlatform();
        EXPECT_EQ(filtered.ads.enabled, c.enabledAfterFilter) << c.ads.toStdString();
        EXPECT_EQ(filtered.ads.platforms, config.ads.platforms);
        EXPECT_EQ(filtered.update, config.update);
        EXPECT_EQ(filtered.version, 4);
    }
}

// The expected bytes fix the key order, which QJsonObject would not keep, since it sorts its keys
// and would put ads before appId.
TEST(NimbraConfig, WritesKeysInOrderAndReadsBackTheSameValues) {
    NimbraConfig config = NimbraConfig::unknown(QStringLiteral("tovrin"));
    config.version = 7;
    config.ads.enabled = true;
    // A std::set orders its elements by enum value, so the order given here does not matter; the
    // text lists android before linux.
    config.ads.platforms = std::set<StorePlatform>{StorePlatform::linux, StorePlatform::android};
    config.ads.testDeviceIds = {QStringLiteral("d\"1")};
    config.ads.ios.banner = QStringLiteral("ios-banner");
    config.update = AppUpdateConfig{QStringLiteral("2.0.0"), AppUpdateAction::required, QStringLiteral("https://brelo.app"),
                                    QStringLiteral("Line 1\nLine 2")};

    EXPECT_EQ(config.toJson(),
              QByteArray(R"({"appId":"tovrin","version":7,"ads":{"enabled":true,"platforms":["android","linux"],)"
                         R"("testDeviceIds":["d\"1"],"android":{"banner":null,"interstitial":null,"rewarded":null},)"
                         R"("ios":{"banner":"ios-banner","interstitial":null,"rewarded":null}},)"
                         R"("update":{"version":"2.0.0","action":"required","url":"https://brelo.app",)"
                         R"("releaseNotes":"Line 1\nLine 2"}})"));
    EXPECT_EQ(read(config.toJson().constData()), config);

    const NimbraConfig plain = NimbraConfig::unknown(QStringLiteral("tovrin"));
    EXPECT_FALSE(plain.toJson().contains("platforms"));
    EXPECT_EQ(read(plain.toJson().constData()), plain);
}

// Matching is case-sensitive, and an unknown or empty name gives nullopt, not an exception. The
// loop checks both directions, so that a name made by enumName leads back to the same platform.
TEST(NimbraConfig, StorePlatformFromWire) {
    EXPECT_EQ(StorePlatformX::fromWire(QStringLiteral("windows")), StorePlatform::windows);
    EXPECT_EQ(StorePlatformX::fromWire(QStringLiteral("linux")), StorePlatform::linux);
    EXPECT_EQ(StorePlatformX::fromWire(QStringLiteral("Windows")), std::nullopt);
    EXPECT_EQ(StorePlatformX::fromWire(QString()), std::nullopt);

    const std::pair<StorePlatform, const char *> names[] = {{StorePlatform::android, "android"},
                                                            {StorePlatform::ios, "ios"},
                                                            {StorePlatform::macos, "macos"},
                                                            {StorePlatform::windows, "windows"},
                                                            {StorePlatform::linux, "linux"}};
    for (const auto &[platform, name] : names) {
        EXPECT_EQ(enumName(platform), QLatin1String(name));
        EXPECT_EQ(StorePlatformX::fromWire(QLatin1String(name)), platform) << name;
    }
}

// These spellings are used outside the enums: production is sent as the flavor query value, the
// source names end the ready log line and the action names appear in the JSON, so renaming an
// enumerator must not change them.
TEST(NimbraConfig, SentAndLoggedNames) {
    EXPECT_EQ(nimbraFlavorName(NimbraFlavor::production), QStringLiteral("production"));
    EXPECT_EQ(configSourceName(ConfigSource::server), QStringLiteral("server"));
    EXPECT_EQ(configSourceName(ConfigSource::cache), QStringLiteral("cache"));
    EXPECT_EQ(configSourceName(ConfigSource::bundled), QStringLiteral("bundled"));
    EXPECT_EQ(configSourceName(ConfigSource::none), QStringLiteral("none"));
    EXPECT_EQ(enumName(AppUpdateAction::required), QStringLiteral("required"));
    EXPECT_EQ(enumName(AppUpdateAction::optional), QStringLiteral("optional"));
    EXPECT_EQ(enumName(AppUpdateAction::none), QStringLiteral("none"));
}

// fold calls the handler that fits the state, and both return the same type here. valueOrNull
// turns a failure into nullopt and loses its reason. The failure's toString gives type and
// message; a cause passed along, as in the last check, is left out.
TEST(NimbraResult, FoldAndValueOrNull) {
    const NimbraResult<int> ok = NimbraOk<int>{3};
    const NimbraResult<int> err = NimbraErr{std::make_shared<NimbraRejected>(QStringLiteral("no"))};
    EXPECT_EQ(ok.valueOrNull(), 3);
    EXPECT_EQ(err.valueOrNull(), std::nullopt);
    EXPECT_EQ(ok.fold([](int v) { return QString::number(v); }, [](const NimbraFailure &f) { return f.toString(); }),
              QStringLiteral("3"));
    EXPECT_EQ(err.fold([](int v) { return QString::number(v); }, [](const NimbraFailure &f) { return f.toString(); }),
              QStringLiteral("NimbraRejected(no)"));
    EXPECT_EQ(NimbraUnavailable(QStringLiteral("x"), QStringLiteral("cause")).toString(), QStringLiteral("NimbraUnavailable(x)"));
}
