#pragma once

#include "core/providers/provider_container.h"

#include <QUrl>

namespace tovrin {

// A home screen card that another feature draws in a place the dashboard keeps for it: the QML
// component of the card, or an empty URL while no feature offers one (the place then stays
// empty). The dashboard creates the component with its `router` property set and destroys it
// when Home is left, so the card's own streams live exactly as long as Home does.
class DashboardCardSource {
public:
    virtual ~DashboardCardSource() = default;
    virtual QUrl card() const = 0;
};

// The repositories snapshot under "Ship" (linked repositories and the newest commit evidence).
extern const Provider<DashboardCardSource> dashboardRepositoriesCardProvider;
// The pending approvals section at the end of the first pane.
extern const Provider<DashboardCardSource> dashboardPendingApprovalsProvider;

} // namespace tovrin
