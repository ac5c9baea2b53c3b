#include "app/feature_wiring.h"
#include "core/providers/provider_container.h"
#include "features/dashboard/domain/dashboard_card_source.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tovrin;

// Home's place for the repositories snapshot is filled by the repositories feature's card.
TEST(RepositoriesCardWiring, HomeOffersTheRepositoriesSnapshot) {
    ProviderContainer container(featureWiring());
    const QUrl card = container.get(dashboardRepositoriesCardProvider)->card();
    EXPECT_EQ(card, QUrl(QStringLiteral("qrc:/Tovrin/Repos/qml/RepositorySnapshotCard.qml")));
    EXPECT_TRUE(QFile::exists(QLatin1Char(':') + card.path()));
}
