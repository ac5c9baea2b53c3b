#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QUrl>

namespace tovrin {

enum class GitHubAuthorizationResult { Connected, Cancelled, Failed };

struct GitHubAuthorizationReturn {
    quint64 sequence = 0;
    std::optional<GitHubAuthorizationResult> result;
};

// Stand-in for the repositories subsystem's notifier of GitHub authorisation returns. A return is
// a hint to ask the server again, never proof of anything.
class GitHubAuthorizationReturnNotifier : public QObject {
    Q_OBJECT
public:
    explicit GitHubAuthorizationReturnNotifier(QObject *parent = nullptr);

    const GitHubAuthorizationReturn &state() const { return m_state; }
    // Accepts exactly tovrin://github/connected, /cancelled and /failed.
    bool receive(const QUrl &uri);

signals:
    void stateChanged();

private:
    GitHubAuthorizationReturn m_state;
};

inline const Provider<GitHubAuthorizationReturnNotifier> githubAuthorizationReturnProvider{
    QStringLiteral("githubAuthorizationReturnProvider"),
    [](ProviderContainer &) { return std::make_shared<GitHubAuthorizationReturnNotifier>(); }};

} // namespace tovrin
