/*
 * Turns the account server's profile replies into AccountProfile values. Each method passes its
 * arguments to the AuthClient method of the same name, awaits the JSON object and parses it, so a
 * change hands back the whole profile as the server now has it. Nothing is caught or kept here: an
 * exception from the call or the parsing reaches whoever awaits the task.
 */
#include "features/account/data/account_profile_api_repository.h"

namespace tovrin {

QCoro::Task<AccountProfile> AccountProfileApiRepository::profile() {
    auto calling = m_client->profile();
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::updateProfile(std::optional<QString> displayName) {
    // An absent name is passed on as absent, which the client turns into a JSON null that removes
    // the name.
    auto calling = m_client->updateProfile(std::move(displayName));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<void> AccountProfileApiRepository::requestSecondaryEmail(QString email, QString label) {
    auto calling = m_client->requestSecondaryEmail(std::move(email), std::move(label));
    // There is no profile to read from this reply, so finishing without an exception is the whole
    // result.
    co_await calling;
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::confirmSecondaryEmail(QString code, QString email, QString label) {
    // The code comes first here and all three arguments are strings, so a swapped order would
    // still compile.
    auto calling = m_client->confirmSecondaryEmail(std::move(code), std::move(email), std::move(label));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::makePrimaryEmail(QString email) {
    auto calling = m_client->makePrimaryEmail(std::move(email));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::updateEmailLabel(QString email, QString label) {
    auto calling = m_client->updateEmailLabel(std::move(email), std::move(label));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::removeSecondaryEmail(QString email) {
    auto calling = m_client->removeSecondaryEmail(std::move(email));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

QCoro::Task<AccountProfile> AccountProfileApiRepository::setProjectEmail(QString email, QString projectId) {
    auto calling = m_client->setProjectEmail(std::move(email), std::move(projectId));
    const QJsonObject reply = co_await calling;
    co_return AccountProfile::fromJson(reply);
}

} // namespace tovrin
