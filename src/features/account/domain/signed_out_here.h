#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

class AuthSession;

// The sign-outs made on this device, kept in the user's configuration folder, apart from the data
// folder: deleting (or restoring) the data folder never brings back a session signed out here. A
// session the keyring still holds (it was locked, stopped, or the account could not be told) is
// named here by its account and a SHA-256 digest of its refresh token, and is never used again
// by any start; only ending it at the account and removing it remain.
//
// The file holds no token. The digest is safe to keep in the clear: it is one-way, and the
// tokens it is made from are long random strings, so it gives nothing that could be sent to the
// account. When the token was not known at the sign-out (the keyring could not be read since the
// start), the account alone is noted: every keyring session of that account counts as signed
// out until it signs in here again.
class SignedOutHere {
public:
    static inline const QString kFileName = QStringLiteral("signed-out-here.json");
    // {"signedOut": [{"userId": …, "refreshTokenSha256": … or ""}, …]}, the newest last.
    static inline const QString kListKey = QStringLiteral("signedOut");
    static inline const QString kUserKey = QStringLiteral("userId");
    static inline const QString kDigestKey = QStringLiteral("refreshTokenSha256");
    // Older notes go first once there are more: the keyring holds one session at a time.
    static constexpr int kKept = 32;

    // `folder` empty: the user's configuration folder for this program.
    explicit SignedOutHere(QString folder = {});

    // Whether this session was signed out on this device. A note that is there but cannot be read
    // covers every session, save one signed in during this run, until a sign-in replaces the
    // keyring's session (keyringReplaced).
    bool covers(const AuthSession &session) const;
    // Throws SignedOutHereError when the note cannot be written. False when it was noted before,
    // or when the note cannot be read: it is kept as it is, and covers this session too.
    bool note(const QString &userId, const std::optional<QString> &refreshToken);
    // A sign-out noted here did not start after all: its note goes. Throws SignedOutHereError.
    void withdraw(const QString &userId, const std::optional<QString> &refreshToken);
    // `userId` signed in here again: a note of the account alone no longer applies. Throws
    // SignedOutHereError when the note cannot be written.
    void signedIn(const QString &userId);
    // The keyring now holds the session of a sign-in made here, in place of any before it: a
    // note that could not be read gives way to an empty one. Throws SignedOutHereError.
    void keyringReplaced();

    static QString digest(const QString &refreshToken);
    QString filePath() const;

private:
    QString m_folder;
    // Signed in during this run while the note could not be read.
    std::optional<QString> m_admitted;
};

class SignedOutHereError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tovrin
