/*
 * Defines the providers of both card places with a source that offers no card, so with these
 * definitions the places stay empty.
 */
#include "dashboard_card_source.h"

namespace tovrin {

namespace {

class NoCard final : public DashboardCardSource {
public:
    QUrl card() const override { return {}; }
};

// Both providers use this one factory, and a call makes a new NoCard.
std::shared_ptr<DashboardCardSource> noCard(ProviderContainer &) { return std::make_shared<NoCard>(); }

} // namespace

const Provider<DashboardCardSource> dashboardRepositoriesCardProvider{QStringLiteral("dashboardRepositoriesCardProvider"),
                                                                      noCard};
const Provider<DashboardCardSource> dashboardPendingApprovalsProvider{QStringLiteral("dashboardPendingApprovalsProvider"),
                                                                      noCard};

} // namespace tovrin
