#pragma once

#include <QObject>
#include <QUrl>

#include <optional>

namespace tovrin {

// In declaration order.
enum class GitHubAuthorizationResult { connected, cancelled, failed };

// One return from GitHub's installation page, numbered from 1 in the order received.
struct GitHubAuthorizationReturn {
    quint64 sequence = 0;
    std::optional<GitHubAuthorizationResult> result;
};

// Receives the app links by which the browser hands control back after the GitHub App was
// installed or changed, and publishes each with the next number, so a screen can handle every
// return exactly once. A return is a hint to ask the server again, never proof of anything.
class GitHubAuthorizationReturnNotifier : public QObject {
    Q_OBJECT
public:
    explicit GitHubAuthorizationReturnNotifier(QObject *parent = nullptr);

    // The latest return; sequence 0 before the first.
    const GitHubAuthorizationReturn &state() const { return m_state; }
    // True, and published, for exactly tovrin://github/connected, /cancelled and /failed;
    // anything else changes nothing.
    bool receive(const QUrl &uri);

signals:
    void stateChanged();

private:
    GitHubAuthorizationReturn m_state;
};

} // namespace tovrin
