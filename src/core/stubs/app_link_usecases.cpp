#include "core/stubs/app_link_usecases.h"

namespace tovrin {
namespace {

std::optional<QString> firstSegment(const QUrl &uri, QLatin1String host) {
    if (uri.scheme() != QLatin1String("tovrin") || uri.host() != host)
        return std::nullopt;
    // Split before decoding, so an encoded "/" stays inside its segment.
    const QStringList segments = uri.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        const QString decoded = QUrl::fromPercentEncoding(segment.toUtf8());
        if (!decoded.isEmpty())
            return decoded;
    }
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
