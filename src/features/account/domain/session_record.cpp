/*
 * Stores the sign-in note as one JSON object in the preferences box and turns it back into an
 * Entry. What is written is read back the same, save that a half-filled entry comes back as signed
 * out.
 */
#include "features/account/domain/session_record.h"

#include "core/database/preferences_service.h"

#include <QJsonObject>

namespace tovrin {
namespace {

const QString kKeptKey = QStringLiteral("kept");
const QString kUserKey = QStringLiteral("userId");
const QString kKeyring = QStringLiteral("keyring");
const QString kMemory = QStringLiteral("memory");
const QString kNowhere = QStringLiteral("none");

} // namespace

SessionRecord::SessionRecord(std::shared_ptr<PreferencesService> preferences) : m_preferences(std::move(preferences)) {}

std::optional<SessionRecord::Entry> SessionRecord::read() const {
    // No value means "never noted", which callers can tell from the empty Entry that means signed
    // out.
    if (!m_preferences || !m_preferences->box()->containsKey(kKey))
        return std::nullopt;
    const QJsonObject object = m_preferences->box()->get(kKey, QJsonValue()).toObject();
    const QString kept = object.value(kKeptKey).toString();
    const QString userId = object.value(kUserKey).toString();
    if (userId.isEmpty())
        return Entry{};
    if (kept == kKeyring)
        return Entry{Kept::Keyring, userId};
    if (kept == kMemory)
        return Entry{Kept::Memory, userId};
    // Reached for "none" and any unknown word; a user id beside it is dropped.
    return Entry{};
}

QCoro::Task<> SessionRecord::write(Entry entry) {
    if (!m_preferences)
        co_return;
    QJsonObject object;
    // Keyring with an empty user id, for example, is stored as "none" without an id.
    if (entry.kept == Kept::Nowhere || entry.userId.isEmpty()) {
        object.insert(kKeptKey, kNowhere);
    } else {
        object.insert(kKeptKey, entry.kept == Kept::Keyring ? kKeyring : kMemory);
        object.insert(kUserKey, entry.userId);
    }
    auto writing = m_preferences->box()->put(kKey, object);
    co_await writing;
}

} // namespace tovrin
