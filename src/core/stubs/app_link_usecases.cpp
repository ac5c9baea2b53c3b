#include "core/stubs/app_link_usecases.h"

#include "core/router/route_table.h"

namespace tovrin {
namespace {

std::optional<QString> firstSegment(const QUrl &uri, QLatin1String host) {
    if (uri.scheme() != QLatin1String("tovrin") || uri.host() != host)
        return std::nullopt;
    // The router's reading of a path, so an encoded "/" stays inside the token.
    for (const QString &segment : RouteTable::decodedSegments(uri.path(QUrl::FullyEncoded)))
        if (!segment.isEmpty())
            return segment;
    return std::nullopt;
}

} // namespace

std::optional<QString> AppLinkUsecases::inviteToken(const QUrl &uri) {
    return firstSegment(uri, QLatin1String("invite"));
}

std::optional<QString> AppLinkUsecases::releaseId(const QUrl &uri) {
    return firstSegment(uri, QLatin1String("release"));
}

} // namespace tovrin
