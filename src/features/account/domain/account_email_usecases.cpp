/*
 * Checks what was typed for an address, a code and a label. Each check trims first and returns the
 * sentence for the first rule broken; the trimmed text is not returned, so a caller that sends the
 * input on has to trim it itself.
 */
#include "features/account/domain/account_email_usecases.h"

#include <QRegularExpression>

namespace tovrin {

std::optional<QString> AccountEmailUsecases::validateEmail(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("^[^@\\s]+@[^@\\s.]+\\.[^@\\s]+$"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Enter an email address");
    if (!pattern.match(trimmed).hasMatch())
        return QStringLiteral("That does not look like an email");
    return std::nullopt;
}

std::optional<QString> AccountEmailUsecases::validateCode(const QString &text) {
    // ASCII digits only: \d would also take digits of other scripts.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}$"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return QStringLiteral("Enter the 6-digit code");
    return std::nullopt;
}

std::optional<QString> AccountEmailUsecases::validateLabel(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Add a label such as Work or Business");
    if (trimmed.size() > kMaxLabelLength)
        return QStringLiteral("Use 32 characters or fewer");
    return std::nullopt;
}

} // namespace tovrin
