/*
 * Opens a profile database and fills it with rows written as direct SQL, without going through the
 * services. The order is openProfileDatabase, then fillProfile, then, where repositories are
 * wanted, fillRepositories, whose rows name the project and task ids that fillProfile writes. The
 * ids are fixed strings, so each fill is meant to run once per database. All times are offsets
 * from `now`. Each function takes its own default for it, so pass the same value to both when
 * their times have to line up.
 */
#pragma once

// A populated profile's database: 50 projects (3 active, the rest parked or archived) with three
// versions and two weekly time blocks each, 5,000 tasks (a third done) and 10,000 focus sessions
// over the last 20 weeks up to now, so this week holds its share of them.

#include "core/db/app_database.h"
#include "core/db/connection.h"
#include "core/db/schema_upgrades.h"
#include "support/coro.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <memory>

namespace tovrin::bench {

// Tasks and sessions are dealt out by index modulo this count, which gives each project 100 tasks
// and 200 sessions.
constexpr int kProjects = 50;
constexpr int kTasks = 5'000;
constexpr int kSessions = 10'000;

// Opens (creating or upgrading) the database at `path`, as the program does.
inline std::shared_ptr<db::AppDatabase> openProfileDatabase(const QString &path) {
    db::AppDatabase::Options options;
    options.path = path;
    // Passes the version found in the file on to upgradeSchema, which brings the tables to the
    // form the inserts below rely on.
    options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
    return std::make_shared<db::AppDatabase>(options);
}

// `now` in Unix seconds: the last session ends just before it.
inline void fillProfile(db::AppDatabase &database, qint64 now = QDateTime::currentSecsSinceEpoch()) {
    // Blocks until the write is done, so a caller can read the rows as soon as fillProfile
    // returns.
    tovrin::test::await(database.write([now](db::Connection &c) {
        for (int p = 0; p < kProjects; ++p) {
            const QString id = QStringLiteral("project-%1").arg(p);
            // Projects 0 to 2 are active. From 3 on, odd indexes are parked and even ones
            // archived, which makes 24 and 23. They are created 300 days back, earlier than
            // anything that belongs to them.
            c.execute(QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, sort_order, created_at, "
                                     "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, QStringLiteral("P%1").arg(p), QStringLiteral("Project %1").arg(p), qint64(0xFF2563EB),
                       p < 3 ? QStringLiteral("active") : p % 2 ? QStringLiteral("parked") : QStringLiteral("archived"),
                       qint64(p), now - 86'400 * 300, now - 86'400 * 300});
            // Target dates fall 7 days before `now`, at `now` and 7 days after it for v = 0, 1 and
            // 2. Just version 0 has a release time, 30 days back; the other two get an empty
            // value.
            for (int v = 0; v < 3; ++v)
                c.execute(QStringLiteral("INSERT INTO versions (id, project_id, name, target_date, released_at, "
                                         "sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("version-%1-%2").arg(p).arg(v), id, QStringLiteral("1.%1.0").arg(v),
                           now + 86'400 * (7 * v - 7), v == 0 ? db::SqlValue(now - 86'400 * 30) : db::SqlValue(),
                           qint64(v), now - 86'400 * 60, now - 86'400 * 60});
            // Each block is 60 minutes long, at minutes 480 to 540 and 600 to 660, so the two
            // blocks of a project do not overlap. They start 200 days back, before the first
            // session.
            for (int b = 0; b < 2; ++b)
                c.execute(QStringLiteral("INSERT INTO time_blocks (id, project_id, start_minute, end_minute, "
                                         "weekday_mask, starts_on, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                          {QStringLiteral("block-%1-%2").arg(p).arg(b), id, qint64(480 + 120 * b), qint64(540 + 120 * b),
                           qint64(0x1F), now - 86'400 * 200, now - 86'400 * 200, now - 86'400 * 200});
        }
        for (int i = 0; i < kTasks; ++i) {
            // Tasks are a minute apart, so all 5,000 fall within about three and a half days,
            // starting 200 days back. A done task is completed at its creation time, so no
            // completion falls in the recent weeks.
            const qint64 at = now - 86'400 * 200 + i * 60;
            // The number is i + 1 across the whole database, not per project: project 0 holds 1,
            // 51, 101 and so on. fillRepositories builds its task keys from the same i % kProjects
            // and i + 1, so the two must change together.
            c.execute(QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, "
                                     "path, created_at, updated_at, completed_at) VALUES (?, ?, ?, 'abc', ?, ?, "
                                     "'medium', '/', ?, ?, ?)"),
                      {QStringLiteral("task-%1").arg(i), QStringLiteral("project-%1").arg(i % kProjects), qint64(i + 1),
                       QStringLiteral("Task %1").arg(i), i % 3 == 0 ? QStringLiteral("done") : QStringLiteral("todo"), at,
                       at, i % 3 == 0 ? db::SqlValue(at) : db::SqlValue()});
        }
        const qint64 span = 86'400 * 140;
        for (int i = 0; i < kSessions; ++i) {
            // The step is 12,096,000 / 10,000 = 1,209 whole seconds, about 500 sessions a week. A
            // session lasts 1,500 seconds and so overlaps the next one, but that belongs to
            // another project: the same project comes round again after 50 steps, almost 17 hours
            // later. The last start is 7,209 seconds before `now`.
            const qint64 start = now - span + qint64(i) * (span / kSessions);
            c.execute(QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES (?, ?, ?, ?)"),
                      {QStringLiteral("session-%1").arg(i), QStringLiteral("project-%1").arg(i % kProjects), start,
                       std::min(start + 25 * 60, now - 60)});
        }
    }));
}

// Repository r is linked to project r, so this must not exceed kProjects.
constexpr int kRepositories = 10;

// Ten linked repositories, the last needing attention, and one commit link per task (5,000), the
// newest a minute before `now`.
inline void fillRepositories(db::AppDatabase &database, qint64 now = QDateTime::currentSecsSinceEpoch()) {
    tovrin::test::await(database.write([now](db::Connection &c) {
        for (int r = 0; r < kRepositories; ++r)
            c.execute(QStringLiteral("INSERT INTO repo_connections (id, owner, name, default_branch, project_id, status, "
                                     "created_at, updated_at) VALUES (?, 'octo', ?, 'main', ?, ?, ?, ?)"),
                      {QStringLiteral("repo-%1").arg(r), QStringLiteral("repository-%1").arg(r),
                       QStringLiteral("project-%1").arg(r),
                       r == kRepositories - 1 ? QStringLiteral("needsReconnect") : QStringLiteral("connected"),
                       now - 86'400 * 100, now - 86'400 * r});
        for (int i = 0; i < kTasks; ++i) {
            const QString connection = QStringLiteral("repo-%1").arg(i % kRepositories);
            // The index in hexadecimal, padded with zeros to the 40 digits of a SHA-1 hash: 255
            // becomes 38 zeros and "ff". Each link so gets a distinct commit.
            const QString sha = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
            const QString task = QStringLiteral("task-%1").arg(i);
            // Authored times run a minute apart from 300,000 seconds before `now` for task 0 to 60
            // seconds before it for task 4,999. The repository follows from the task index alone,
            // so each one gets 500 links.
            c.execute(QStringLiteral("INSERT INTO commit_links (id, repo_connection_id, task_id, sha, task_key, branch, "
                                     "action, source, message, author_name, authored_at, created_at) VALUES (?, ?, ?, ?, "
                                     "?, 'main', 'link', 'message', ?, 'Ada', ?, ?)"),
                      {QStringLiteral("github:%1:%2:%3").arg(connection, sha, task), connection, task, sha,
                       QStringLiteral("P%1-%2").arg(i % kProjects).arg(i + 1),
                       QStringLiteral("Change %1 of the exporter").arg(i), now - 60 * (kTasks - i), now});
        }
    }));
}

} // namespace tovrin::bench
