/*
 * Runs the profile and e-mail requests and carries the e-mail and display name from each profile
 * reply over to the stored session. Changes that answer with a profile go through patchedBy(),
 * which notes the signed-in user, makes the call and hands the reply to kept(); refresh() takes
 * the same steps but stops when nobody is signed in.
 */
#include "features/account/domain/account_profile_service.h"

#include "features/account/domain/profile_name_usecases.h"

namespace tovrin {

AccountProfileService::AccountProfileService(std::shared_ptr<AccountProfileRepository> repository,
                                             std::shared_ptr<SessionManager> sessions)
    : m_repository(std::move(repository)), m_sessions(std::move(sessions)) {}

QCoro::Task<std::optional<QString>> AccountProfileService::signedInUser() {
    auto reading = m_sessions->currentSession();
    const std::optional<AuthSession> session = co_await reading;
    if (!session)
        co_return std::nullopt;
    co_return session->userId;
}

// The profile is returned even when nothing was patched; if updateProfile throws, the caller gets
// that exception in place of the profile.
QCoro::Task<AccountProfile> AccountProfileService::kept(std::optional<QString> userId, AccountProfile profile) {
    // Asked while signed out: there is no session this reply belongs to.
    if (userId) {
        auto patching = m_sessions->updateProfile(profile.email, profile.displayName, *userId);
        co_await patching;
    }
    co_return profile;
}

// The user id is read before the call: read afterwards, a sign-in during the wait would tie this
// reply to the new account. While signed out the call is still made, and only the patch is
// skipped.
QCoro::Task<AccountProfile> AccountProfileService::patchedBy(ProfileCall call) {
    auto asking = signedInUser();
    const std::optional<QString> userId = co_await asking;
    auto calling = call(*m_repository);
    AccountProfile profile = co_await calling;
    auto keeping = kept(userId, std::move(profile));
    co_return co_await keeping;
}

QCoro::Task<std::optional<AccountProfile>> AccountProfileService::refresh() {
    auto asking = signedInUser();
    const std::optional<QString> userId = co_await asking;
    if (!userId)
        co_return std::nullopt;
    auto calling = m_repository->profile();
    AccountProfile profile = co_await calling;
    auto keeping = kept(userId, std::move(profile));
    co_return co_await keeping;
}

QCoro::Task<AccountProfile> AccountProfileService::updateDisplayName(QString name) {
    auto calling = patchedBy([=](AccountProfileRepository &r) {
        return r.updateProfile(ProfileNameUsecases::normalize(name));
    });
    co_return co_await calling;
}

// Goes straight to the repository, as there is no profile in the answer to patch from.
QCoro::Task<void> AccountProfileService::requestSecondaryEmail(QString email, QString label) {
    auto calling = m_repository->requestSecondaryEmail(email.trimmed(), label.trimmed());
    co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileService::confirmSecondaryEmail(QString code, QString email, QString label) {
    auto calling = patchedBy([=](AccountProfileRepository &r) {
        return r.confirmSecondaryEmail(code.trimmed(), email.trimmed(), label.trimmed());
    });
    co_return co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileService::makePrimaryEmail(QString email) {
    // The address goes out exactly as given, without trimming.
    auto calling = patchedBy([=](AccountProfileRepository &r) { return r.makePrimaryEmail(email); });
    co_return co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileService::updateEmailLabel(QString email, QString label) {
    auto calling = patchedBy([=](AccountProfileRepository &r) {
        return r.updateEmailLabel(email, label.trimmed());
    });
    co_return co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileService::removeSecondaryEmail(QString email) {
    auto calling = patchedBy([=](AccountProfileRepository &r) { return r.removeSecondaryEmail(email); });
    co_return co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileService::setProjectEmail(QString email, QString projectId) {
    auto calling = patchedBy([=](AccountProfileRepository &r) {
        // The captured projectId is const in this non-mutable lambda, so std::move copies it and
        // the capture stays intact.
        return r.setProjectEmail(email, std::move(projectId));
    });
    co_return co_await calling;
}

} // namespace tovrin
