/*
 * Derives changed copies and the project row from one state value and leaves that value untouched;
 * the row builds on the address lookup.
 */
#include "features/account/presentation/account_emails_state.h"

namespace tovrin {

AccountEmailsState AccountEmailsState::withoutPending() const {
    AccountEmailsState copy = *this;
    copy.pendingEmail.reset();
    copy.pendingLabel.reset();
    copy.codeSent = false;
    return copy;
}

AccountEmailsState AccountEmailsState::withoutMessage() const {
    AccountEmailsState copy = *this;
    copy.message.reset();
    return copy;
}

std::optional<AccountEmailAddress> AccountEmailsState::addressForProject(const QString &projectId) const {
    if (!profile)
        return std::nullopt;
    for (const AccountEmailAddress &address : profile->emails) {
        if (address.isForProject(projectId))
            return address;
    }
    // A second pass, so that a primary address listed first does not win over a later one chosen
    // for the project.
    for (const AccountEmailAddress &address : profile->emails) {
        if (address.isPrimary)
            return address;
    }
    return std::nullopt;
}

AccountEmailsState::ProjectRow AccountEmailsState::projectRow(const QString &projectId) const {
    if (const std::optional<AccountEmailAddress> address = addressForProject(projectId))
        return {address->email, address->label + QStringLiteral(" · Used for this project")};
    const QString email = profile ? profile->email : QString();
    // A profile with an empty e-mail reads the same as no profile at all: the title becomes
    // "Primary email".
    return {email.isEmpty() ? QStringLiteral("Primary email") : email,
            QStringLiteral("Review and mention emails use your primary address")};
}

} // namespace tovrin
