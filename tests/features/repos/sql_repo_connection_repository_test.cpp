/*
 * Exercises the connection and link store against a real database: round trips, lookups, ordering,
 * fallback values, failing reads and batch writes. Tests write through the store or the service,
 * then read back with one-off queries or the first value of a watched stream. Raw SQL on the
 * client's device plants values that the typed API cannot write. Links need an existing task, so
 * tests add tasks before saving them.
 */
#include "repos_fixture.h"
#include "support/database_quiet.h"
#include "support/patience.h"


#include <QCoreApplication>
#include <QSignalSpy>

namespace tovrin::test {
namespace {

// Adds row builders to the shared fixture, with fixed values for whatever a test does not vary.
class RepoStore : public ReposFixture {
protected:
    RepoConnection connection(const QString &id, const QString &owner, const QString &name, qint64 created) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(created);
        return RepoConnection{id, owner, name, QStringLiteral("main"), std::nullopt, RepoConnectionStatus::connected,
                              QStringLiteral("p1"), std::nullopt, std::nullopt, std::nullopt, at, at};
    }
    CommitLink linkFor(const QString &connectionId, const QString &taskId, const QString &sha, qint64 authored) {
        // The id is computed from connection, sha and task, so building the same link twice gives
        // the same id. That is what lets a test save equal links again.
        return CommitLink{CommitLink::idFor(connectionId, sha, taskId), connectionId, taskId, sha,
                          QStringLiteral("TOV-1"), std::nullopt, CommitAction::close, CommitReferenceSource::message,
                          QStringLiteral("fixes TOV-1"), std::nullopt, std::nullopt,
                          QDateTime::fromSecsSinceEpoch(authored), now};
    }
};

TEST_F(RepoStore, ConnectionsRoundTripAndAreFoundExactly) {
    // The later connection, created at 20, is stored first, so the list order checked below cannot
    // come from insertion order.
    RepoConnection full = connection(QStringLiteral("r2"), QStringLiteral("Octo"), QStringLiteral("app"), 20);
    full.trackedBranch = QStringLiteral("dev");
    full.status = RepoConnectionStatus::needsReconnect;
    full.tokenExpiresAt = QDateTime::fromSecsSinceEpoch(99);
    full.lastSyncedSha = QStringLiteral("abc1234");
    full.lastSyncedAt = QDateTime::fromSecsSinceEpoch(50);
    await(store->upsert(full));
    await(store->upsert(connection(QStringLiteral("r1"), QStringLiteral("octo"), QStringLiteral("lib"), 10)));

    EXPECT_EQ(await(store->findById(QStringLiteral("r2"))), full);
    EXPECT_EQ(await(store->findByFullName(QStringLiteral("app"), QStringLiteral("Octo"))), full);
    // Owner matching is case-sensitive: the stored owner is "Octo", so "octo" finds nothing even
    // though the other repository belongs to "octo".
    EXPECT_EQ(await(store->findByFullName(QStringLiteral("app"), QStringLiteral("octo"))), std::nullopt);
    EXPECT_EQ(await(store->findById(QStringLiteral("nope"))), std::nullopt);
    const QList<RepoConnection> all = await(store->fetchConnections());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, QStringLiteral("r1")) << "oldest first";

    // The whole row is written again: absent values become NULL.
    const RepoConnection cleared = full.copyWith(now, {.clearTrackedBranch = true, .clearTokenExpiry = true, .clearCursor = true});
    await(store->upsert(cleared));
    EXPECT_EQ(await(store->findById(QStringLiteral("r2"))), cleared);
}

TEST_F(RepoStore, UnknownNamesReadAsTheirFallbacksAndUnreadableRowsFailTheList) {
    const Task t = addTask(1, QStringLiteral("Task"));
    await(store->upsert(connection(QStringLiteral("r1"), QStringLiteral("octo"), QStringLiteral("app"), 10)));
    await(store->saveLinks({linkFor(QStringLiteral("r1"), t.id(), QStringLiteral("abc1234"), 5)}));
    // Raw SQL puts in names that no enum value has. Reading them must not throw: an unknown status
    // becomes needsReconnect, an unknown action becomes link, and an unknown source becomes
    // message.
    client.device->exec(QStringLiteral("UPDATE repo_connections SET status = 'paused'"));
    client.device->exec(QStringLiteral("UPDATE commit_links SET action = 'shut', source = 'tag'"));
    EXPECT_EQ(await(store->findById(QStringLiteral("r1")))->status, RepoConnectionStatus::needsReconnect);
    const CommitLink read = firstValue(store->watchLinks()).value(0);
    EXPECT_EQ(read.action, CommitAction::link);
    EXPECT_EQ(read.source, CommitReferenceSource::message);

    // A row from elsewhere whose time is no number, or whose text is a blob, is never left out of
    // the list: the list cannot be read.
    client.device->exec(QStringLiteral("INSERT INTO repo_connections (id, owner, name, created_at, updated_at) "
                                       "VALUES ('bad', 'o', 'x', 'soon', 1)"));
    EXPECT_THROW(await(store->fetchConnections()), db::NumberFormatError);
    // The time is repaired in the same statement that turns the owner into a blob, so the blob is
    // the only fault left and the different error type can be told apart.
    client.device->exec(QStringLiteral("UPDATE repo_connections SET created_at = 2, owner = CAST('o' AS BLOB) WHERE id = 'bad'"));
    EXPECT_THROW(await(store->fetchConnections()), db::UnreadableValueError);
    client.device->exec(QStringLiteral("UPDATE commit_links SET authored_at = 'noon'"));
    const auto links = store->watchLinks();
    // A stream reports a failed read through a signal, not an exception. The spy has to be
    // connected before the event loop runs, or the failure could pass unseen and the wait would
    // time out.
    QSignalSpy failed(links.get(), &db::QueryStreamBase::failed);
    EXPECT_TRUE(failed.wait(kHangLimitMs));
    EXPECT_FALSE(links->hasValue());

    // With the time already valid, mending the owner makes the whole list readable again: r1 and
    // the mended row give 2. The broken link time does not affect this query.
    client.device->exec(QStringLiteral("UPDATE repo_connections SET owner = 'o' WHERE id = 'bad'"));
    EXPECT_EQ(await(store->fetchConnections()).size(), 2);
}

TEST_F(RepoStore, SavingLinksSkipsWhatIsStoredAndAnEmptyListWritesNothing) {
    const Task t1 = addTask(1, QStringLiteral("One"));
    const Task t2 = addTask(2, QStringLiteral("Two"));
    await(store->upsert(connection(QStringLiteral("r1"), QStringLiteral("octo"), QStringLiteral("app"), 10)));
    const QList<CommitLink> links{linkFor(QStringLiteral("r1"), t1.id(), QStringLiteral("aaa1111"), 5),
                                  linkFor(QStringLiteral("r1"), t2.id(), QStringLiteral("bbb2222"), 9)};
    await(store->saveLinks(links));
    await(store->saveLinks(links));
    // Same connection, sha and task under a different id: the triple itself must count as already
    // stored, not just the id. The changed action would show up below if the save overwrote the
    // row.
    CommitLink sameTriple = links[0];
    sameTriple.id = QStringLiteral("another-id");
    sameTriple.action = CommitAction::link;
    await(store->saveLinks({sameTriple}));
    const QList<CommitLink> stored = firstValue(store->watchLinks());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], links[1]) << "newest authored first";
    EXPECT_EQ(stored[1], links[0]) << "a stored link keeps what it was first recorded with";

    auto stream = store->watchLinks();
    // The first value must arrive before the delivery count is taken, otherwise the initial read
    // would look like a reaction to the empty save.
    firstValue(stream);
    const int deliveries = stream->deliveries();
    int changes = 0;
    QObject::connect(database.get(), &db::AppDatabase::tablesChanged, [&] { ++changes; });
    await(store->saveLinks({}));
    // Change notices may arrive late, so the counters are compared only once the database has
    // settled. Checking at once could pass before a stray notice came in.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(stream->deliveries(), deliveries);

    // One batch: a link to a task that is gone fails the call and stores none of it.
    CommitLink orphan = linkFor(QStringLiteral("r1"), QStringLiteral("gone"), QStringLiteral("ccc3333"), 1);
    CommitLink fresh = linkFor(QStringLiteral("r1"), t1.id(), QStringLiteral("ddd4444"), 1);
    // The valid link comes first, so it could be written before the orphan fails. The count
    // staying at 2 shows that it was rolled back with the rest.
    EXPECT_ANY_THROW(await(store->saveLinks({fresh, orphan})));
    EXPECT_EQ(linkCount(), 2);
}

// Commit links are evidence: unlinking the repository keeps them, with their connection id.
TEST_F(RepoStore, RemovingAConnectionKeepsItsLinks) {
    const Task t = addTask(1, QStringLiteral("One"));
    await(store->upsert(connection(QStringLiteral("r1"), QStringLiteral("octo"), QStringLiteral("app"), 10)));
    await(store->upsert(connection(QStringLiteral("r2"), QStringLiteral("octo"), QStringLiteral("lib"), 11)));
    // Both links have the same authored time, so their order in the stream is not something to
    // rely on. The ids are sorted before comparing for that reason.
    await(store->saveLinks({linkFor(QStringLiteral("r1"), t.id(), QStringLiteral("aaa1111"), 5),
                            linkFor(QStringLiteral("r2"), t.id(), QStringLiteral("bbb1111"), 5)}));
    // Removal goes through the service, the path that unlinks a repository, and the store is then
    // read to see what remains.
    await(service->disconnect(QStringLiteral("r1")));
    const QList<RepoConnection> left = firstValue(store->watchConnections());
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].id, QStringLiteral("r2"));
    EXPECT_EQ(linkCount(), 2);
    QStringList connections;
    for (const CommitLink &link : firstValue(store->watchLinks()))
        connections << link.repoConnectionId;
    connections.sort();
    EXPECT_EQ(connections, (QStringList{QStringLiteral("r1"), QStringLiteral("r2")}));
}

TEST_F(RepoStore, TheProvidersBuildTheServiceOnTheDatabase) {
    EXPECT_NE(container->get(repoServiceProvider), nullptr);
    EXPECT_NE(container->get(repoConnectionRepositoryProvider), nullptr);
    // The key is a fixed prefix plus the connection id. Tokens saved under it would not be found
    // if the format changed, so the exact text is pinned here.
    EXPECT_EQ(LocalRepoTokenStore::keyFor(QStringLiteral("r1")), QStringLiteral("repo.token.r1"));
}

} // namespace
} // namespace tovrin::test
