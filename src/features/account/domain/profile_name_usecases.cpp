/*
 * Checks and tidies a display name: both calls trim first, so blanks at the ends do not count
 * towards the limit.
 */
#include "features/account/domain/profile_name_usecases.h"

namespace tovrin {

std::optional<QString> ProfileNameUsecases::validate(const QString &text) {
    if (text.trimmed().size() > kMaxLength)
        return QStringLiteral("Use 80 characters or fewer");
    return std::nullopt;
}

std::optional<QString> ProfileNameUsecases::normalize(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace tovrin
