#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tovrin {

// The program's own links: tovrin://invite/<token> and tovrin://release/<approval id>.
class AppLinkUsecases {
public:
    static std::optional<QString> inviteToken(const QUrl &uri);
    static std::optional<QString> releaseId(const QUrl &uri);
    // Scheme "tovrin" and the given host, then the first non-empty segment of the path, each
    // segment percent-decoded once after splitting (an encoded "/" stays inside the token).
    static std::optional<QString> firstSegment(const QUrl &uri, const QString &host);

    AppLinkUsecases() = delete;
};

} // namespace tovrin
