/*
 * Checks that a version and a build number are joined with a plus sign, that an empty part gives
 * no text, and that the provider joins the two build constants.
 */
#include "core/utils/app_version.h"

#include "build_config.h"

#include <gtest/gtest.h>

using namespace tovrin;

TEST(AppVersion, VersionPlusBuildNumberOrNothing) {
    EXPECT_EQ(appVersionText(QStringLiteral("1.4.0"), QStringLiteral("37")), QStringLiteral("1.4.0+37"));
    EXPECT_EQ(appVersionText(QString(), QStringLiteral("37")), std::nullopt);
    EXPECT_EQ(appVersionText(QStringLiteral("1.4.0"), QString()), std::nullopt);

    ProviderContainer container;
    EXPECT_EQ(container.read(appVersionProvider),
              QStringLiteral(TOVRIN_VERSION) + QLatin1Char('+') + QStringLiteral(TOVRIN_BUILD_NUMBER));
}
