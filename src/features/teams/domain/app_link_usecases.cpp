/*
 * Recognises the program's own links and pulls out the one value each carries, both public readers
 * differing only in the host they ask for.
 */
#include "features/teams/domain/app_link_usecases.h"

#include "core/router/route_table.h"

namespace tovrin {

std::optional<QString> AppLinkUsecases::firstSegment(const QUrl &uri, const QString &host) {
    // QUrl keeps scheme and host in lower case.
    if (uri.scheme() != QLatin1String("tovrin") || uri.host() != host)
        return std::nullopt;
    for (const QString &segment : RouteTable::decodedSegments(uri.path(QUrl::FullyEncoded)))
        if (!segment.isEmpty())
            return segment;
    return std::nullopt;
}

std::optional<QString> AppLinkUsecases::inviteToken(const QUrl &uri) { return firstSegment(uri, QStringLiteral("invite")); }

std::optional<QString> AppLinkUsecases::releaseId(const QUrl &uri) { return firstSegment(uri, QStringLiteral("release")); }

} // namespace tovrin
