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
    // An installation flow of this run had sent the user to GitHub and was waiting for it.
    bool awaited = false;
};

// Receives the app links by which the browser hands control back after the GitHub App was
// installed or changed, and publishes each with the next number, so a screen can handle every
// return exactly once. A return is a hint to ask the server again, never proof of anything.
//
// A return belongs to the flow that sent the user to GitHub: the installation flow calls
// expectReturn before it opens the browser, and the next return carries `awaited`. Anyone can
// open a tovrin:// link, so a return nobody waits for is no verdict on anything and shows
// nothing: a "failed" one marks nothing for recovery, and a "connected" one only reads the list
// again, silently. A flow that ends without waiting (the browser could not be opened, or the
// wait gave up) calls stopExpecting, so no later return is taken for its answer.
class GitHubAuthorizationReturnNotifier : public QObject {
    Q_OBJECT
public:
    explicit GitHubAuthorizationReturnNotifier(QObject *parent = nullptr);

    // The latest return; sequence 0 before the first.
    const GitHubAuthorizationReturn &state() const { return m_state; }
    // True, and published, for exactly tovrin://github/connected, /cancelled and /failed;
    // anything else changes nothing.
    bool receive(const QUrl &uri);
    // An installation flow sends the user to GitHub now; the next return answers it.
    void expectReturn() { m_expecting = true; }
    void stopExpecting() { m_expecting = false; }

signals:
    void stateChanged();

private:
    GitHubAuthorizationReturn m_state;
    bool m_expecting = false;
};

} // namespace tovrin
