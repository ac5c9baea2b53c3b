#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tovrin {

// Stand-in for the teams subsystem's recognition of invitation and release links.
class AppLinkUsecases {
public:
    // tovrin://invite/<token>: the first non-empty path segment, percent-decoded once.
    static std::optional<QString> inviteToken(const QUrl &uri);
    // tovrin://release/<approval id>.
    static std::optional<QString> releaseId(const QUrl &uri);
};

} // namespace tovrin
