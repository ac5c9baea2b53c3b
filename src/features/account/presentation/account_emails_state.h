#pragma once

#include "features/account/domain/account_profile.h"

#include <optional>

namespace tovrin {

// What the e-mail section, its sheets and the project e-mail section show.
struct AccountEmailsState {
    bool loading = false;
    bool saving = false;
    std::optional<AccountProfile> profile;
    // Trimmed and lower-cased.
    std::optional<QString> pendingEmail;
    std::optional<QString> pendingLabel;
    bool codeSent = false;
    std::optional<QString> message;
    // The last read of the addresses failed and none has come since: the section offers to try
    // again instead of showing an account without addresses.
    bool loadFailed = false;

    // The pending address, its label and the code-sent flag go together.
    AccountEmailsState withoutPending() const;
    AccountEmailsState withoutMessage() const;
    // The address whose notifications this project uses: the one chosen for it, else the first
    // primary one; nothing without a profile or without either.
    std::optional<AccountEmailAddress> addressForProject(const QString &projectId) const;
    // The project e-mail section's row: the address in use and what it is.
    struct ProjectRow {
        QString title;
        QString subtitle;
    };
    ProjectRow projectRow(const QString &projectId) const;
    bool operator==(const AccountEmailsState &) const = default;
};

} // namespace tovrin
