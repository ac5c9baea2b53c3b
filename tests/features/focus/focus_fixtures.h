/*
 * Shared ground for the focus tests: builders that make projects, tasks and sessions with steady
 * defaults, and a fixture that joins a real database, the session repository and the focus
 * service. A test sets the fixture's now, acts through the service or stores rows directly with
 * put, and then reads the outcome with all or rowCount. The free functions are inline so that
 * several test sources can include them.
 */
#pragma once

#include "core/db/app_db_fixture.h"
#include "features/focus/data/sql_work_session_repository.h"
#include "features/focus/domain/focus_service.h"
#include "features/focus/domain/work_session.h"
#include "features/projects/domain/project.h"
#include "features/tasks/domain/task.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace tovrin {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WorkSession. With it a failed comparison prints the id and times instead of raw bytes.
inline void PrintTo(const WorkSession &s, std::ostream *os) {
    *os << "WorkSession(" << s.id().toStdString() << ", " << s.startedAt().toString(Qt::ISODate).toStdString()
        << " – " << (s.endedAt() ? s.endedAt()->toString(Qt::ISODate).toStdString() : std::string("running")) << ")";
}

namespace test {

// A fixed local moment, to the millisecond.
inline QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    // Without a time zone argument QDateTime takes the machine's local time, so day boundaries
    // built from this are local midnights.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// The id is not part of the name: the name comes from the key, so the default key gives "Project
// TVK". The creation time doubles as the update time.
inline Project project(const QString &id, const QString &key = QStringLiteral("TVK"),
                       ProjectStatus status = ProjectStatus::active, const QDateTime &created = local(2025, 1, 1),
                       qint64 sortOrder = 0) {
    return Project({.id = id,
                    .key = key,
                    .name = QStringLiteral("Project ") + key,
                    .color = QColor(0xff336699),
                    .status = status,
                    .sortOrder = sortOrder,
                    .createdAt = created,
                    .updatedAt = created});
}

// An empty title becomes "Task " and the id, so "t1" gives "Task t1". The status and completedAt
// are set independently, so a caller wanting a finished task passes both.
inline Task focusTask(const QString &id, const QString &projectId, TaskStatus status = TaskStatus::todo,
                      std::optional<QDateTime> completedAt = std::nullopt, const QString &title = QString(),
                      const QString &projectKey = QStringLiteral("TVK"), qint64 number = 1,
                      const QDateTime &updated = local(2025, 1, 1)) {
    return Task({.id = id,
                 .projectId = projectId,
                 .projectKey = projectKey,
                 .number = number,
                 .keySuffix = QStringLiteral("abc"),
                 .title = title.isEmpty() ? QStringLiteral("Task ") + id : title,
                 .status = status,
                 .completedAt = completedAt,
                 .createdAt = updated,
                 .updatedAt = updated});
}

// Leaving out the end makes a running session. The project's key and name stay those of TVK
// whatever projectId is passed, so a test that checks them for another project must not rely on
// this builder.
inline WorkSession session(const QString &id, const QString &projectId, const QDateTime &start,
                           std::optional<QDateTime> end = std::nullopt, std::optional<QString> taskId = std::nullopt) {
    return WorkSession({.id = id,
                        .projectId = projectId,
                        .projectKey = QStringLiteral("TVK"),
                        .projectName = QStringLiteral("Project TVK"),
                        .taskId = std::move(taskId),
                        .startedAt = start,
                        .endedAt = std::move(end)});
}

// A real database with two projects, a session repository and a focus service whose time stands
// at `now` and whose ids come in order s1, s2, ….
class FocusStoreFixture : public db::test::AppDbFixture {
public:
    // The base class is set up before the database is opened, and the repository must exist before
    // the service that is built on it. Both projects are in place before the test body runs, so
    // sessions can name p1 or p2 at once.
    void SetUp() override {
        AppDbFixture::SetUp();
        db = std::shared_ptr<db::AppDatabase>(open().release());
        repository = std::make_shared<SqlWorkSessionRepository>(db);
        // Both functions read the fixture at the time of the call: assigning now moves the
        // service's clock, and the counter rises before use, so the first id is s1. They hold a
        // pointer to the fixture, so the service must not be used after it is gone.
        service = std::make_shared<FocusService>(
            repository, [this] { return now; }, [this] { return QStringLiteral("s%1").arg(++issued); });
        addProject(QStringLiteral("p1"), QStringLiteral("TVK"));
        addProject(QStringLiteral("p2"), QStringLiteral("OTH"));
    }

    void addProject(const QString &id, const QString &key) {
        exec(*db,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES (?, ?, ?, 1, 'active', 0, 0)"),
             {id, key, QStringLiteral("Project ") + key});
    }

    // Stores a session as sync would bring it, bypassing the service's rules.
    void put(const WorkSession &s) { tovrin::test::await(repository->create(s)); }

    // Reads through the repository over a range wide enough for the dates tests use; a session
    // outside 1970 to 2100 would not be found by it.
    QList<WorkSession> all() {
        return tovrin::test::await(repository->fetchBetween(local(1970, 1, 2), local(2100, 1, 1)));
    }
    // Counts the stored rows directly in the table, independent of the repository and its date
    // range.
    qint64 rowCount() { return count(*db, QStringLiteral("SELECT count(*) FROM work_sessions")); }

    std::shared_ptr<db::AppDatabase> db;
    std::shared_ptr<SqlWorkSessionRepository> repository;
    std::shared_ptr<FocusService> service;
    // Stands still until a test assigns it, so durations come out exact.
    QDateTime now = local(2025, 3, 5, 10, 0);
    int issued = 0;
};

} // namespace test
} // namespace tovrin
