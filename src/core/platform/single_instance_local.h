#pragma once

#include "core/platform/single_instance.h"

#include <chrono>
#include <memory>

class QLocalServer;
class QLockFile;

namespace tovrin {

// The single instance on a local socket: a lock file and an owner-only socket in a private
// folder of the user's runtime directory. The lock decides who runs; a lock left behind by a
// crashed process is recognised by its dead process id and taken over.
class LocalSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    // How long a later start keeps trying to reach an instance that holds the lock but does not
    // listen yet (it is still starting). After that the later start gives up and ends with 0.
    static constexpr std::chrono::milliseconds kConnectWindow{1000};
    // A connection that has not delivered its whole message by then is dropped.
    static constexpr std::chrono::milliseconds kReadWindow{2000};

    // `folder` is created owner-only when missing. An empty folder gives Role::Unlocked.
    explicit LocalSingleInstance(const QString &folder, QObject *parent = nullptr);
    ~LocalSingleInstance() override;

    // "$XDG_RUNTIME_DIR/tovrin", or empty when the runtime directory is unusable.
    static QString defaultFolder();

    Role claim() override;
    bool forward(const QStringList &arguments) override;

    // Closes the socket and frees the lock, so that a start from now on becomes the instance.
    void release();

    QString lockFilePath() const;
    QString socketPath() const;

private:
    bool prepareFolder() const;
    void acceptConnections();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace tovrin
