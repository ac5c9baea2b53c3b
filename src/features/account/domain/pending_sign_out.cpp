/*
 * Keeps the state of a sign-out, and whose the local data is, under separate keys in the
 * preferences box. Nothing is cached here, so each reading shows what the box holds at that
 * moment. The readers answer as if nothing were noted when there are no preferences; the writers
 * need them. Forgetting a sign-out leaves the set-aside mark and the owner's e-mail, which have
 * their own calls to remove them.
 */
#include "features/account/domain/pending_sign_out.h"

#include "core/database/preferences_service.h"

namespace tovrin {
namespace {

// Kept on disk between runs: were this text changed, a clear already pending would read as
// EndSession.
const QString kClearLocalData = QStringLiteral("clearLocalData");
const QString kEndSession = QStringLiteral("endSession");

} // namespace

PendingSignOut::PendingSignOut(std::shared_ptr<PreferencesService> preferences) : m_preferences(std::move(preferences)) {}

std::optional<PendingSignOut::Stage> PendingSignOut::stage() const {
    if (!m_preferences || !m_preferences->box()->containsKey(kKey))
        return std::nullopt;
    const std::optional<QJsonValue> value = m_preferences->box()->get(kKey);
    if (value && value->isString() && value->toString() == kClearLocalData)
        return Stage::ClearLocalData;
    return Stage::EndSession;
}

QCoro::Task<> PendingSignOut::record(Stage stage) {
    auto writing = m_preferences->writeRaw(kKey, stage == Stage::ClearLocalData ? kClearLocalData : kEndSession);
    co_await writing;
}

QCoro::Task<> PendingSignOut::forget() {
    // Both go together, so the mark of a failed clear cannot carry over to the next sign-out.
    auto removing = m_preferences->box()->removeAll({kKey, kToldKey});
    co_await removing;
}

QCoro::Task<> PendingSignOut::noteClearFailureTold(QString changeMark) {
    auto writing = m_preferences->writeRaw(kToldKey, changeMark);
    co_await writing;
}

std::optional<QString> PendingSignOut::clearFailureToldAt() const {
    if (!m_preferences || !m_preferences->box()->containsKey(kToldKey))
        return std::nullopt;
    return m_preferences->box()->get(kToldKey, QString()).toString();
}

// Presence alone counts; the text stored under the key is not read.
bool PendingSignOut::clearSetAside() const { return m_preferences && m_preferences->box()->containsKey(kSetAsideKey); }

QCoro::Task<> PendingSignOut::noteClearSetAside() {
    auto writing = m_preferences->writeRaw(kSetAsideKey, QStringLiteral("set aside"));
    co_await writing;
}

QCoro::Task<> PendingSignOut::forgetClearSetAside() {
    auto removing = m_preferences->box()->removeAll({kSetAsideKey});
    co_await removing;
}

std::optional<QString> PendingSignOut::ownerEmail() const {
    if (!m_preferences || !m_preferences->box()->containsKey(kOwnerEmailKey))
        return std::nullopt;
    const QString email = m_preferences->box()->get(kOwnerEmailKey, QString()).toString();
    // An empty address reads as unknown, the same answer noteOwnerEmail() leaves by removing the
    // key.
    return email.isEmpty() ? std::nullopt : std::optional<QString>(email);
}

QCoro::Task<> PendingSignOut::noteOwnerEmail(QString email) {
    if (email.isEmpty()) {
        auto removing = m_preferences->box()->removeAll({kOwnerEmailKey});
        co_await removing;
        co_return;
    }
    auto writing = m_preferences->writeRaw(kOwnerEmailKey, email);
    co_await writing;
}

} // namespace tovrin
