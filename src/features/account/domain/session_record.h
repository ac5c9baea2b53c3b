#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

class PreferencesService;

// This device's own note of who is signed in, kept in the preferences box beside the data and
// never in the keyring: which account, and whether its session is in the keyring or in memory
// only. It holds no token. The session manager writes it before and after every keyring step,
// so a keyring that is locked, stopped or slow never decides alone who is signed in: a session
// in the keyring that the note does not name is stale.
class SessionRecord {
public:
    static inline const QString kKey = QStringLiteral("tovrin.account.session");

    enum class Kept { Nowhere, Keyring, Memory };
    struct Entry {
        Kept kept = Kept::Nowhere;
        // Empty when signed out.
        QString userId;
        bool operator==(const Entry &) const = default;
    };

    explicit SessionRecord(std::shared_ptr<PreferencesService> preferences);

    // Nothing when the note was never written here (a data folder from before it, or a new one):
    // the keyring alone answers then. A note this version cannot read counts as signed out.
    std::optional<Entry> read() const;
    // Complete once the box is on disk; throws when it cannot be written.
    QCoro::Task<> write(Entry entry);

private:
    std::shared_ptr<PreferencesService> m_preferences;
};

} // namespace tovrin
