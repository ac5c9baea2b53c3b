#pragma once

#include "core/widgets/load_state.h"
#include "features/repos/domain/repo_connection_repository.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What Home's repositories card says: how many repositories are linked, the newest commit
// evidence (or the newest repository and its branch), and how many need attention.
struct RepositorySnapshot {
    QString title;
    QString line;
    // Empty when none needs attention.
    QString attentionLine;

    static RepositorySnapshot of(const QList<RepoConnection> &connections, const QList<CommitLink> &links);
    bool operator==(const RepositorySnapshot &) const = default;
};

// Home's repositories card: follows the linked repositories and the commit links while the card
// is on screen (Home makes the card and drops it when it is left). A stream that failed is not
// "no repositories": the card says it could not read them until a read succeeds.
class RepositorySnapshotState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString line READ line NOTIFY changed)
    Q_PROPERTY(QString attentionLine READ attentionLine NOTIFY changed)
    // A LoadState value.
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
public:
    explicit RepositorySnapshotState(QObject *parent = nullptr);

    QString title() const { return m_snapshot.title; }
    QString line() const { return m_snapshot.line; }
    QString attentionLine() const { return m_snapshot.attentionLine; }
    int loadState() const { return m_load.value(); }

    void start(std::shared_ptr<RepoConnectionRepository> store);
    // Reads both streams again.
    Q_INVOKABLE void retry();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    void update();

    std::shared_ptr<RepoConnectionRepository> m_store;
    RepoStream<QList<RepoConnection>> m_connections;
    RepoStream<QList<CommitLink>> m_links;
    StreamsLoad m_load;
    RepositorySnapshot m_snapshot;
};

} // namespace tovrin
