#pragma once

#include "nimbra/nimbra_config.h"

#include <QString>

#include <optional>

namespace tovrin {

// A newer version that the remote configuration offers (optional) or demands (required).
struct AppUpdateDecision {
    AppUpdateAction action = AppUpdateAction::optional;
    QString version;
    QString releaseNotes;
    QString address;

    bool required() const { return action == AppUpdateAction::required; }
    friend bool operator==(const AppUpdateDecision &, const AppUpdateDecision &) = default;
};

struct AppUpdateUsecases {
    // -1, 0 or 1 as `a` is lower than, equal to or higher than `b`, compared part by part at
    // each "."; a missing part, or one that is not a whole number, counts as 0.
    static int compareVersions(const QString &a, const QString &b);
    // Whether `text` names a version: dot-separated whole numbers, optionally followed by a
    // "-" or "+" suffix ("2.0-beta"). "v9", "1..2" and "1.x.5" are not versions.
    static bool isVersionText(const QString &text);
    // The update to offer when the section announces a well-formed version above `installed`
    // with an action other than none; otherwise nothing.
    static std::optional<AppUpdateDecision> evaluate(const AppUpdateConfig &update, const QString &installed);
};

} // namespace tovrin
