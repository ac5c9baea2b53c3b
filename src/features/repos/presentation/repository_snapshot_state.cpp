/*
 * Turns the linked repositories and commit links into the card's three texts and announces them
 * when a text differs. componentComplete takes the store from the engine's container and gives it
 * to start, which calls retry. retry opens both streams, and each value either one delivers runs
 * update, which rebuilds the whole snapshot from the latest values of both. Loading and failure
 * are tracked apart from the texts in m_load, which raises the same changed signal.
 */
#include "repository_snapshot_state.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/repos/repos_providers.h"

#include <QQmlEngine>

namespace tovrin {

RepositorySnapshot RepositorySnapshot::of(const QList<RepoConnection> &connections, const QList<CommitLink> &links) {
    RepositorySnapshot s;
    const qsizetype n = connections.size();
    s.title = n == 0 ? QStringLiteral("Connect a repository")
                     : QStringLiteral("%1 connected %2").arg(n).arg(n == 1 ? QStringLiteral("repository")
                                                                           : QStringLiteral("repositories"));
    const CommitLink *newestLink = nullptr;
    // Only a strictly later time replaces the candidate, so of several links with the same time
    // the first in the list is shown.
    for (const CommitLink &l : links)
        if (!newestLink || l.authoredAt > newestLink->authoredAt)
            newestLink = &l;
    const RepoConnection *newest = nullptr;
    int attention = 0;
    for (const RepoConnection &c : connections) {
        if (!newest || c.updatedAt > newest->updatedAt)
            newest = &c;
        if (c.status != RepoConnectionStatus::connected)
            ++attention;
    }
    // Commit evidence comes before any repository, so a link still fills the line when the
    // connection list is empty.
    if (newestLink)
        s.line = newestLink->shortSha() + QStringLiteral(" · ") + newestLink->subject();
    else if (!newest)
        s.line = QStringLiteral("Link commits to tasks and keep shipping evidence.");
    else
        s.line = newest->fullName() + QStringLiteral(" · ") + newest->branch();
    // The title counts every connection, those needing attention included: three connections with
    // one not connected give "3 connected repositories" and "1 connection needs attention".
    if (attention > 0)
        s.attentionLine = QStringLiteral("%1 %2 attention")
                              .arg(attention)
                              .arg(attention == 1 ? QStringLiteral("connection needs") : QStringLiteral("connections need"));
    return s;
}

RepositorySnapshotState::RepositorySnapshotState(QObject *parent) : QObject(parent) {
    m_snapshot = RepositorySnapshot::of({}, {});
    connect(&m_load, &StreamsLoad::changed, this, &RepositorySnapshotState::changed);
}

void RepositorySnapshotState::componentComplete() {
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container)
        return;
    // When the store cannot be made, the error is logged, m_store stays null and the card keeps
    // the texts set by the constructor.
    try {
        start(container->get(repoConnectionRepositoryProvider));
    } catch (...) {
        AppLogger::warn(QStringLiteral("Repositories card could not start: ") + ApiFailure::forLog(std::current_exception()));
    }
}

void RepositorySnapshotState::start(std::shared_ptr<RepoConnectionRepository> store) {
    m_store = std::move(store);
    retry();
}

void RepositorySnapshotState::retry() {
    if (!m_store)
        return;
    // The old streams leave m_load before the assignments below replace them, because watch is
    // given bare pointers to them.
    m_load.clear();
    m_connections = m_store->watchConnections();
    m_links = m_store->watchLinks();
    m_load.watch(m_connections.get());
    m_load.watch(m_links.get());
    m_connections->onValue(this, [this](const QList<RepoConnection> &) { update(); });
    m_links->onValue(this, [this](const QList<CommitLink> &) { update(); });
    // Picks up values the new streams already hold. Until they hold one, the texts are those of
    // empty lists, so loadState has to be read along with them.
    update();
}

void RepositorySnapshotState::update() {
    // A stream without a value counts as empty.
    static const QList<RepoConnection> noConnections;
    static const QList<CommitLink> noLinks;
    const QList<RepoConnection> &connections =
        m_connections && m_connections->value() ? *m_connections->value() : noConnections;
    const QList<CommitLink> &links = m_links && m_links->value() ? *m_links->value() : noLinks;
    RepositorySnapshot next = RepositorySnapshot::of(connections, links);
    if (next == m_snapshot)
        return;
    m_snapshot = std::move(next);
    emit changed();
}

} // namespace tovrin
