// Two devices and the stand-in, thousands of random edits on both sides with random network
// failures, 413s, whole-request refusals and replies held while the device edits on; then syncs
// until quiet. Both databases must equal the account, with nothing pending and nothing held.
#include "sync_stand_in_fixture.h"

#include <QTest>

#include <random>

namespace tovrin {
namespace {

using test::await;
using test::SyncAccountFixture;
using test::SyncDevice;

constexpr quint32 kSeed = 20261215;
constexpr int kEdits = 2000;

class Soak {
public:
    explicit Soak(SyncAccountFixture &f) : m_f(f), m_rng(kSeed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }

    // One random create, edit or deletion. Every change gets its own second on a shared clock,
    // as changes a person makes on two devices do.
    void edit(SyncDevice &d) {
        const qint64 at = ++m_clock;
        const QString id = QString::number(++m_serial);
        const QString project = chance(50) ? QStringLiteral("p1") : QStringLiteral("p2");
        const int what = pick(9);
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

    // One cycle of a device under a random fault.
    void syncWithFault(SyncAccountFixture::Client &c) {
        test::StandInServer &server = m_f.server;
        const QString push = test::StandInSync::kPushRoute;
        const QString pull = test::StandInSync::kPullRoute;
        const int fault = pick(10);
        if (fault == 0) {
            server.failWithStatus(chance(50) ? push : pull, 503);
        } else if (fault == 1) {
            static const int refusals[] = {400, 403, 404, 409};
            server.failWithStatus(push, refusals[pick(4)], R"({"message":"no"})");
        } else if (fault == 2) {
            server.sync().setMaxPushBytes(1500);
        } else if (fault == 3) {
            // A reply held while the user edits on: the edit must still be pushed later.
            server.hold(chance(50) ? push : pull);
        }
        bool ended = false;
        auto cycle = [](std::shared_ptr<SyncService> s, bool &ended) -> QCoro::Task<SyncOutcome> {
            auto running = s->sync();
            SyncOutcome outcome = co_await running;
            ended = true;
            co_return outcome;
        }(c.service, ended);
        if (fault == 3) {
            (void)QTest::qWaitFor([&] { return ended || server.heldCount(push) + server.heldCount(pull) > 0; }, 5000);
            edit(*c.device);
            server.release(push);
            server.release(pull);
        }
        await(std::move(cycle));
        server.clearFailure(push);
        server.clearFailure(pull);
        server.sync().setMaxPushBytes(8 * 1024 * 1024);
    }

private:
    SyncAccountFixture &m_f;
    std::mt19937 m_rng;
    qint64 m_clock = QDateTime::currentSecsSinceEpoch();
    int m_serial = 0;
};

TEST(SyncSoak, RandomEditsOnTwoDevicesWithFailuresEndEqualToTheAccount) {
    SyncAccountFixture f;
    auto a = f.device(QStringLiteral("a"));
    auto b = f.device(QStringLiteral("b"));
    a.device->addProject(QStringLiteral("p1"), QStringLiteral("P1"));
    a.device->addProject(QStringLiteral("p2"), QStringLiteral("P2"));
    await(a.service->sync());
    await(b.service->sync());
    f.server.sync().setPageSize(60);

    Soak soak(f);
    for (int i = 0; i < kEdits; ++i) {
        soak.edit(soak.chance(50) ? *a.device : *b.device);
        if (soak.chance(12))
            soak.syncWithFault(soak.chance(50) ? a : b);
    }
    // Until quiet: nothing pending, nothing held, and a further round changes nothing.
    for (int round = 0; round < 12; ++round) {
        const SyncOutcome first = await(a.service->sync());
        const SyncOutcome second = await(b.service->sync());
        ASSERT_FALSE(first.failure || second.failure);
        if (a.device->pending() == 0 && b.device->pending() == 0 && first.deferred == 0 && second.deferred == 0 && round > 1)
            break;
    }
    const QMap<QString, QByteArray> server = f.serverRows();
    EXPECT_GT(server.size(), 100);
    for (auto *c : {&a, &b}) {
        EXPECT_EQ(c->device->pending(), 0);
        // A pending change that lost to a later one from the other device is listed, not lost.
        for (const SyncHeldEntry &e : c->device->held())
            EXPECT_EQ(e.status, SyncHeldEntry::Status::Replaced) << e.kind.toStdString() << " " << e.reason.toStdString();
        const QMap<QString, QByteArray> rows = c->device->rows();
        EXPECT_EQ(rows.keys(), server.keys());
        for (auto it = server.constBegin(); it != server.constEnd(); ++it)
            EXPECT_EQ(rows.value(it.key()), it.value()) << it.key().toStdString();
    }
}

} // namespace
} // namespace tovrin
