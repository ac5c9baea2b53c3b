// Two devices and the stand-in, thousands of random edits on both sides, several a second, edits
// of one record on both devices within one second, with random network failures, 413s, 422s,
// whole-request refusals, refusals that last several cycles (of one record alone, and of
// everything one device pushes), forbidden verdicts, damaged pulled records and entries that are
// no record at all, project key clashes and replies held while the device edits on; then syncs
// until quiet. Around every cycle each pending change that ended settled must have an applied
// verdict for the revision and content sent, or an entry listing it; a device whose pushes are
// refused still receives the other's new record in that cycle. At the end both databases equal
// the account, and a difference is excused only by an entry naming that record with a cause that
// explains it.
#include "sync_stand_in_fixture.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QTest>

#include <random>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;
using test::explained;

constexpr quint32 kSeed = 20261215;
constexpr int kEdits = 1700;

class Soak {
public:
    explicit Soak(SyncAccountFixture &f) : m_f(f), m_rng(kSeed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    // One random create, edit or deletion, on a shared clock that moves on about every third
    // change: two changes in one second are common, as on two devices used at once.
    void edit(SyncDevice &d) {
        if (chance(35))
            ++m_clock;
        const qint64 at = m_clock;
        const QString id = QString::number(++m_serial);
        const QString project = chance(50) ? QStringLiteral("p1") : QStringLiteral("p2");
        const int what = pick(10);
        auto stamp = [&d, at](const QString &kind, const QString &clientId) {
            d.exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = ? WHERE kind = ? AND client_id = ?"), {at, kind, clientId});
        };
        auto any = [this, &d](const QString &table) {
            const qint64 n = d.count(QStringLiteral("SELECT COUNT(*) FROM ") + table);
            if (n < 1)
                return QStringLiteral("<null>");
            return d.text(QStringLiteral("SELECT id FROM %1 ORDER BY id LIMIT 1 OFFSET ?").arg(table), {qint64(pick(int(n)))});
        };
        switch (what) {
        case 0:
        case 1: {
            const QString task = QStringLiteral("t") + id;
            const qint64 number = d.count(QStringLiteral("SELECT COALESCE(MAX(number), 0) + 1 FROM tasks WHERE project_id = ?"), {project});
            d.addTask(task, project, number, QStringLiteral("Task ") + id);
            stamp(QStringLiteral("task"), task);
            break;
        }
        case 2:
        case 3: {
            const QString task = any(QStringLiteral("tasks"));
            if (task == QStringLiteral("<null>"))
                break;
            d.exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = ?"), {QStringLiteral("Edit ") + id, task});
            stamp(QStringLiteral("task"), task);
            break;
        }
        case 4: {
            const QString task = any(QStringLiteral("tasks"));
            if (task == QStringLiteral("<null>"))
                break;
            d.exec(QStringLiteral("DELETE FROM tasks WHERE id = ?"), {task});
            stamp(QStringLiteral("task"), task);
            break;
        }
        case 5: {
            // Few names, so that two devices often pick the same one.
            static const QStringList names{QStringLiteral("bug"), QStringLiteral("ui"), QStringLiteral("docs")};
            const QString label = QStringLiteral("l") + id;
            d.exec(QStringLiteral("INSERT OR IGNORE INTO labels (id, project_id, name, color_value, created_at) VALUES (?, ?, ?, 1, 1700000000)"),
                   {label, project, names[pick(int(names.size()))]});
            stamp(QStringLiteral("label"), label);
            break;
        }
        case 6: {
            const QString label = any(QStringLiteral("labels"));
            if (label == QStringLiteral("<null>"))
                break;
            d.exec(QStringLiteral("DELETE FROM labels WHERE id = ?"), {label});
            stamp(QStringLiteral("label"), label);
            break;
        }
        case 7: {
            const QString block = QStringLiteral("b") + id;
            d.addTimeBlocks(project, 1, block);
            stamp(QStringLiteral("timeBlock"), block + u'0');
            break;
        }
        case 9: {
            // Every other new key is taken again by the next project made, often on the other
            // device before the two sync: two projects with one key.
            const QString created = QStringLiteral("q") + id;
            QString key = m_sharedKey;
            if (key.isEmpty())
                m_sharedKey = key = QStringLiteral("K") + id.right(4);
            else
                m_sharedKey.clear();
            d.exec(QStringLiteral("INSERT OR IGNORE INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                                  "VALUES (?, ?, ?, 1, 'active', 1700000000, 1700000000)"),
                   {created, key, QStringLiteral("Project ") + id});
            stamp(QStringLiteral("project"), created);
            break;
        }
        default: {
            const QString block = any(QStringLiteral("time_blocks"));
            if (block == QStringLiteral("<null>"))
                break;
            if (chance(30))
                d.exec(QStringLiteral("DELETE FROM time_blocks WHERE id = ?"), {block});
            else
                d.exec(QStringLiteral("UPDATE time_blocks SET title = ? WHERE id = ?"), {QStringLiteral("Block ") + id, block});
            stamp(QStringLiteral("timeBlock"), block);
            break;
        }
        }
    }

    // The same record edited on both devices within one second, each its own way: the tie rule
    // must bring both to the account's one version.
    void tieEdit(SyncDevice &a, SyncDevice &b) {
        const qint64 n = a.count(QStringLiteral("SELECT COUNT(*) FROM tasks"));
        if (n < 1)
            return;
        const QString task = a.text(QStringLiteral("SELECT id FROM tasks ORDER BY id LIMIT 1 OFFSET ?"), {qint64(pick(int(n)))});
        if (b.count(QStringLiteral("SELECT COUNT(*) FROM tasks WHERE id = ?"), {task}) != 1)
            return;
        ++m_clock;
        const QString id = QString::number(++m_serial);
        for (SyncDevice *d : {&a, &b}) {
            d->exec(QStringLiteral("UPDATE tasks SET title = ? WHERE id = ?"), {QStringLiteral("Tie ") + id + (d == &a ? u'a' : u'b'), task});
            d->exec(QStringLiteral("UPDATE sync_registry SET local_updated_at = ? WHERE kind = 'task' AND client_id = ?"), {m_clock, task});
        }
        ++ties;
    }

    // A refusal that lasts several cycles of one device: of one pending record alone, or of
    // everything the device pushes (the stand-in's switch). Other devices push as ever.
    struct Lasting {
        int device = -1;
        int cyclesLeft = 0;
        int status = 409;
        // Empty: everything.
        QString victim;
    };
    Lasting lasting;

    void startLasting(int device, SyncAccountFixture::Client &c) {
        static const int refusals[] = {400, 403, 404, 409};
        lasting.device = device;
        lasting.cyclesLeft = 3 + pick(4);
        lasting.status = refusals[pick(4)];
        const QString pendingWhere = QStringLiteral("FROM sync_registry WHERE synced_rev < rev AND deleted_at IS NULL AND kind IN ('timeBlock', 'task')");
        const qint64 pending = c.device->count(QStringLiteral("SELECT COUNT(*) ") + pendingWhere);
        lasting.victim = chance(50) || pending < 1
                             ? QString()
                             : c.device->text(QStringLiteral("SELECT client_id ") + pendingWhere + QStringLiteral(" ORDER BY client_id LIMIT 1 OFFSET ?"),
                                              {qint64(pick(int(pending)))});
        ++(lasting.victim.isEmpty() ? lastingEverything : lastingAlone);
    }

    // One cycle of the refused device: the other device files a new block just before, and the
    // refused device must have it at the end of this very cycle.
    void syncRefused(SyncAccountFixture::Client &c, SyncAccountFixture::Client &other) {
        test::StandInSync &sync = m_f.server.sync();
        const QString sentinel = QStringLiteral("s") + QString::number(++m_serial);
        other.device->addTimeBlocks(QStringLiteral("p1"), 1, sentinel);
        const SyncOutcome sent = await(other.service->sync());
        if (lasting.victim.isEmpty()) {
            sync.refusePushesFrom(lasting.status, QStringLiteral("Not from this device"), "Bearer " + c.ownToken.toLatin1());
        } else {
            const QString victim = lasting.victim;
            const int status = lasting.status;
            sync.setRefusal([victim, status](const QJsonObject &r) { return r.value(QStringLiteral("clientId")) == victim ? status : 0; });
        }
        const Snapshot before = pendingOf(*c.device);
        const SyncOutcome outcome = await(c.service->sync());
        sync.stopRefusingPushes();
        sync.setRefusal({});
        checkSettled(*c.device, before, {});
        // No fault but the refusal is drawn for this cycle: whatever the push met, the pull ran.
        EXPECT_FALSE(outcome.failure) << "a refused push ended the cycle";
        if (!sent.failure && !sent.pushRefusal) {
            ++refusedCycles;
            if (c.device->count(QStringLiteral("SELECT COUNT(*) FROM time_blocks WHERE id = ?"), {sentinel + u'0'}) != 1)
                missedPulls << sentinel;
        }
        for (const SyncHeldEntry &e : c.device->held())
            declinedSeen += e.status == SyncHeldEntry::Status::Declined ? 1 : 0;
        if (--lasting.cyclesLeft <= 0)
            lasting.device = -1;
    }

    // One cycle of a device under a random fault.
    void syncWithFault(SyncAccountFixture::Client &c) {
        test::StandInServer &server = m_f.server;
        const QString push = test::StandInSync::kPushRoute;
        const QString pull = test::StandInSync::kPullRoute;
        const int fault = pick(16);
        if (fault == 0) {
            server.failWithStatus(chance(50) ? push : pull, 503);
        } else if (fault == 1) {
            static const int refusals[] = {400, 403, 404, 409, 422};
            server.failWithStatus(push, refusals[pick(5)], R"({"message":"no"})");
        } else if (fault == 2) {
            server.sync().setMaxPushBytes(1500);
        } else if (fault == 3) {
            // A reply held while the user edits on: the edit must still be pushed later.
            server.hold(chance(50) ? push : pull);
        } else if (fault == 4) {
            // The account refuses changes of one kind (a project the user may only read).
            const QString kind = chance(50) ? QStringLiteral("label") : QStringLiteral("timeBlock");
            server.sync().setForbidden([kind](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == kind; });
        } else if (fault == 5) {
            // One pending record the account refuses whenever it travels.
            const QString victim = c.device->text(QStringLiteral("SELECT client_id FROM sync_registry WHERE synced_rev < rev "
                                                                 "AND kind IN ('timeBlock', 'label') ORDER BY random() LIMIT 1"));
            static const int refusals[] = {400, 409, 422};
            const int status = refusals[pick(3)];
            ++loneRefusals;
            server.sync().setRefusal([victim, status](const QJsonObject &r) {
                return r.value(QStringLiteral("clientId")) == victim ? status : 0;
            });
        } else if (fault == 6) {
            // A damaged record from a faulty client, or an entry that is no record, reaches both
            // devices.
            const QString id = QStringLiteral("bad") + QString::number(++m_serial);
            QJsonObject record{{QStringLiteral("kind"), QStringLiteral("timeBlock")}, {QStringLiteral("clientId"), id},
                               {QStringLiteral("rev"), 1}, {QStringLiteral("updatedAt"), QStringLiteral("2030-01-01T00:00:00.000Z")},
                               {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), id}}}};
            const int damage = pick(7);
            if (damage == 0)
                record.insert(QStringLiteral("updatedAt"), 5);
            else if (damage == 1)
                record.insert(QStringLiteral("projectId"), 7);
            else if (damage == 2)
                record.insert(QStringLiteral("data"), QJsonArray{1});
            else if (damage == 3)
                record.insert(QStringLiteral("rev"), -3);
            else if (damage == 4)
                record.insert(QStringLiteral("updatedAt"), QStringLiteral("garbage"));
            if (damage <= 4) {
                server.sync().inject(m_f.userId, record);
                damagedKeys.insert(QStringLiteral("timeBlock/") + id);
            } else {
                static const QJsonValue entries[] = {5, QJsonValue::Null, QStringLiteral("x"), QJsonArray{}};
                const int kind = pick(4);
                server.sync().injectEntry(m_f.userId, entries[kind]);
                unreadableKinds.insert(kind);
                ++unreadable;
            }
            ++damaged;
        }
        const Snapshot before = pendingOf(*c.device);
        bool ended = false;
        auto cycle = [](std::shared_ptr<SyncService> s, bool &ended) -> QCoro::Task<SyncOutcome> {
            auto running = s->sync();
            SyncOutcome outcome = co_await running;
            ended = true;
            co_return outcome;
        }(c.service, ended);
        QSet<QString> editedMeanwhile;
        if (fault == 3) {
            (void)QTest::qWaitFor([&] { return ended || server.heldCount(push) + server.heldCount(pull) > 0; }, tovrin::test::kHangLimitMs);
            const Snapshot beforeEdit = pendingOf(*c.device);
            edit(*c.device);
            const Snapshot afterEdit = pendingOf(*c.device);
            for (auto it = afterEdit.constBegin(); it != afterEdit.constEnd(); ++it)
                if (beforeEdit.value(it.key()).first != it->first)
                    editedMeanwhile.insert(it.key());
            server.release(push);
            server.release(pull);
        }
        await(std::move(cycle));
        checkSettled(*c.device, before, editedMeanwhile);
        server.clearFailure(push);
        server.clearFailure(pull);
        server.sync().setMaxPushBytes(8 * 1024 * 1024);
        server.sync().setForbidden({});
        server.sync().setRefusal({});
        for (const SyncHeldEntry &e : c.device->held())
            declinedSeen += e.status == SyncHeldEntry::Status::Declined ? 1 : 0;
    }

    using Snapshot = QHash<QString, QPair<qint64, QByteArray>>;

    // The pending changes as they would be pushed: "kind/clientId" → (revision, content). A task
    // number reserved in a project is bookkeeping, nobody's change: it gives way to the account's
    // version unlisted, and is left out.
    static Snapshot pendingOf(SyncDevice &d) {
        Snapshot out;
        for (const SyncRecord &r : await(d.local->pendingRecords(1000000)))
            if (!r.bookkeeping)
                out.insert(r.label(), {r.rev, contentOf(r.toJson())});
        return out;
    }
    static QByteArray contentOf(const QJsonObject &record) {
        if (record.contains(QStringLiteral("deletedAt")))
            return QByteArrayLiteral("<deleted>");
        const QByteArray data = QJsonDocument(record.value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact);
        return QJsonDocument::fromJson(data).toJson(QJsonDocument::Compact);
    }

    // Every change pending before the cycle that is settled now was taken by the account at that
    // revision with that content, or is listed.
    void checkSettled(SyncDevice &d, const Snapshot &before, const QSet<QString> &editedMeanwhile) {
        QSet<QString> taken;
        for (auto i = m_appliedSeen; i < m_f.server.sync().appliedPushes().size(); ++i) {
            const auto &[key, record] = m_f.server.sync().appliedPushes()[i];
            taken.insert(key + u'@' + QString::number(record.value(QStringLiteral("rev")).toInteger()) + u'@' +
                         QString::fromUtf8(contentOf(record)));
        }
        m_appliedSeen = m_f.server.sync().appliedPushes().size();
        QHash<QString, SyncHeldEntry> listed;
        for (const SyncHeldEntry &e : d.held())
            if (!e.incoming)
                listed.insert(e.kind + u'/' + e.clientId, e);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (editedMeanwhile.contains(it.key()))
                continue;
            const qsizetype slash = it.key().indexOf(u'/');
            const QString kind = it.key().left(slash);
            const QString clientId = it.key().mid(slash + 1);
            const qint64 rev = d.count(QStringLiteral("SELECT rev FROM sync_registry WHERE kind = ? AND client_id = ?"), {kind, clientId});
            const qint64 synced = d.count(QStringLiteral("SELECT synced_rev FROM sync_registry WHERE kind = ? AND client_id = ?"), {kind, clientId});
            if (synced < rev)
                continue;
            ++settled;
            if (taken.contains(it.key() + u'@' + QString::number(it->first) + u'@' + QString::fromUtf8(it->second))) {
                ++byVerdict;
                continue;
            }
            // The account holds this very content (the other device made the same change).
            const std::optional<QJsonObject> held = m_f.server.sync().record(m_f.userId, kind, clientId);
            if (held && contentOf(*held) == it->second) {
                ++sameAsAccount;
                continue;
            }
            const auto entry = listed.constFind(it.key());
            if (entry != listed.constEnd() && entry->rev >= it->first && settledCause(entry->status)) {
                ++listedCounts[int(entry->status)];
                continue;
            }
            unaccounted << it.key();
        }
    }

    // Causes that explain why a change that was pending ends settled without the account's verdict
    // on it: refused for good, replaced by another device's change, set aside as unfit.
    static bool settledCause(SyncHeldEntry::Status status) {
        return status == SyncHeldEntry::Status::Forbidden || status == SyncHeldEntry::Status::Replaced ||
               status == SyncHeldEntry::Status::Quarantined;
    }

    int settled = 0;
    int byVerdict = 0;
    int ties = 0;
    int lastingAlone = 0;
    int lastingEverything = 0;
    int refusedCycles = 0;
    int declinedSeen = 0;
    int unreadable = 0;
    QSet<int> unreadableKinds;
    QStringList missedPulls;
    QSet<QString> damagedKeys;
    int sameAsAccount = 0;
    int damaged = 0;
    int loneRefusals = 0;
    QHash<int, int> listedCounts;
    QStringList unaccounted;

private:
    SyncAccountFixture &m_f;
    std::mt19937 m_rng;
    qint64 m_clock = QDateTime::currentSecsSinceEpoch();
    int m_serial = 0;
    qsizetype m_appliedSeen = 0;
    QString m_sharedKey;
};

TEST(SyncSoak, RandomEditsOnTwoDevicesWithFailuresEndEqualToTheAccount) {
    SyncAccountFixture f;
    // Sessions of their own: the stand-in refuses everything from one device by its session.
    auto a = f.device(QStringLiteral("a"), true, true);
    auto b = f.device(QStringLiteral("b"), true, true);
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("P1"));
    a.device->addProject(QStringLiteral("p2"), QStringLiteral("P2"));
    await(a.service->sync());
    await(b.service->sync());
    f.server.sync().setPageSize(60);

    Soak soak(f);
    SyncAccountFixture::Client *devices[] = {&a, &b};
    for (int i = 0; i < kEdits; ++i) {
        if (soak.chance(2))
            soak.tieEdit(*a.device, *b.device);
        else
            soak.edit(soak.chance(50) ? *a.device : *b.device);
        if (!soak.chance(12))
            continue;
        const int which = soak.pick(2);
        if (soak.lasting.device == which)
            soak.syncRefused(*devices[which], *devices[1 - which]);
        else if (soak.lasting.device < 0 && soak.chance(10))
            soak.startLasting(which, *devices[which]);
        else
            soak.syncWithFault(*devices[which]);
    }
    // Until quiet: nothing pending, and a round in which the account took nothing, so that each
    // device has pulled everything the other sent.
    for (int round = 0; round < 12; ++round) {
        const qsizetype taken = f.server.sync().appliedPushes().size();
        const SyncOutcome first = await(a.service->sync());
        const SyncOutcome second = await(b.service->sync());
        ASSERT_FALSE(first.failure || second.failure);
        if (a.device->pending() == 0 && b.device->pending() == 0 && f.server.sync().appliedPushes().size() == taken)
            break;
    }
    EXPECT_TRUE(soak.unaccounted.isEmpty()) << "settled without a verdict or a listed entry: "
                                           << soak.unaccounted.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(soak.missedPulls.isEmpty()) << "a refused push kept these from arriving in the same cycle: "
                                           << soak.missedPulls.join(QStringLiteral(", ")).toStdString();
    // The soak draws what it claims to draw.
    EXPECT_GT(soak.byVerdict, 1000);
    EXPECT_GT(soak.ties, 10);
    EXPECT_GT(soak.lastingAlone, 0);
    EXPECT_GT(soak.lastingEverything, 0);
    EXPECT_GT(soak.refusedCycles, 5);
    EXPECT_GT(soak.declinedSeen, 0) << "a lone refusal lasted long enough to be listed";
    EXPECT_GT(soak.listedCounts.value(int(SyncHeldEntry::Status::Replaced)), 0);
    EXPECT_GT(soak.listedCounts.value(int(SyncHeldEntry::Status::Forbidden)), 0);
    EXPECT_GT(soak.listedCounts.value(int(SyncHeldEntry::Status::Quarantined)), 0) << soak.loneRefusals << " lone refusals";
    EXPECT_GT(soak.damaged, 0);
    EXPECT_GT(soak.unreadable, 0);

    const QMap<QString, QByteArray> server = f.serverRows();
    EXPECT_GT(server.size(), 100);
    int keysMoved = 0;
    for (auto *c : {&a, &b}) {
        EXPECT_EQ(c->device->pending(), 0);
        QHash<QString, SyncHeldEntry> listed;
        int unreadableHeld = 0;
        for (const SyncHeldEntry &e : c->device->held()) {
            listed.insert(e.kind + u'/' + e.clientId, e);
            keysMoved += e.status == SyncHeldEntry::Status::KeyMoved ? 1 : 0;
            unreadableHeld += e.clientId.startsWith(QStringLiteral("unreadable-")) ? 1 : 0;
        }
        // Nothing pulled is lost unlisted: every damaged record is listed, and every unreadable
        // entry (the same value pulled again lands on its earlier entry).
        EXPECT_GE(unreadableHeld, soak.unreadableKinds.size());
        EXPECT_LE(unreadableHeld, soak.unreadable);
        for (const QString &key : std::as_const(soak.damagedKeys))
            EXPECT_TRUE(listed.contains(key)) << "a damaged record arrived unlisted: " << key.toStdString();
        const QMap<QString, QByteArray> rows = c->device->rows();
        QSet<QString> keys(server.keyBegin(), server.keyEnd());
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
            keys.insert(it.key());
        for (const QString &key : std::as_const(keys)) {
            if (rows.value(key) == server.value(key))
                continue;
            const auto entry = listed.constFind(key);
            EXPECT_TRUE(entry != listed.constEnd() && explained(*entry, rows.value(key), server.value(key)))
                << "differs and no entry explains it: " << key.toStdString() << "\n here:    " << rows.value(key).toStdString()
                << "\n account: " << server.value(key).toStdString();
        }
    }
    EXPECT_GT(keysMoved, 0) << a.device->text(QStringLiteral("SELECT group_concat(id || '=' || key) FROM projects")).toStdString() << " | "
                            << b.device->text(QStringLiteral("SELECT group_concat(id || '=' || key) FROM projects")).toStdString();
}

} // namespace
} // namespace tovrin
