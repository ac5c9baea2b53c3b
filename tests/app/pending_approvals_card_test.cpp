#include "app/feature_wiring.h"
#include "core/providers/provider_container.h"
#include "features/dashboard/domain/dashboard_card_source.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tovrin;

// Home's place for the releases waiting on the user is filled by the teams feature's section.
TEST(PendingApprovalsCard, HomeOffersTheWaitingReleasesSection) {
    ProviderContainer container(featureWiring());
    const QUrl card = container.get(dashboardPendingApprovalsProvider)->card();
    EXPECT_EQ(card, QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/PendingApprovalsSection.qml")));
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + card.path()));
}
