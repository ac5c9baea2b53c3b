/*
 * Gives project tests a working service over a real database, plus helpers that go around it.
 * SetUp opens the database, then builds the repository on it and the service on the repository,
 * and both read the time from the fixture's own clock. Tests write through the service when its
 * rules matter, and through the raw SQL helpers when they need rows as sync or older data might
 * leave them. The stream helpers wait for a first value and return it.
 */
#pragma once

#include "core/db/app_db_fixture.h"
#include "core/db/tables/all_tables.h"
#include "features/projects/data/sql_project_repository.h"
#include "features/projects/domain/services/project_service.h"
#include "support/coro.h"
#include "support/patience.h"

#include <QTest>

#include <memory>

namespace tovrin::test {

// A project service on a SqlProjectRepository on a real database file, with a clock the test
// moves by hand.
class ProjectDbFixture : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        database = std::shared_ptr<db::AppDatabase>(open());
        // Captures the fixture and not the time, so each call sees the current value of now, even
        // after a test has moved it.
        const ProjectClock clock = [this] { return now; };
        repository = std::make_shared<SqlProjectRepository>(database, clock);
        service = std::make_shared<ProjectService>(repository, clock);
    }

    db::AppDatabase &dbRef() { return *database; }

    Project createProject(const QString &name, const QString &description = {}) {
        auto project = await(service->create(QColor(0xFF2563EB), description, name));
        // Moves on after the create, so projects made in a row get different times; the returned
        // one carries the earlier time.
        now = now.addSecs(1);
        return project;
    }

    std::optional<Project> find(const QString &id) { return await(service->findById(id)); }

    // Every row of every table, the change registry included: equal before and after means
    // nothing was written.
    QMap<QString, QList<QList<db::SqlValue>>> snapshot() {
        return read(*database, [](db::Connection &c) { return rows(c); });
    }

    // Status is plain text here, so a test can store one the enum does not know. The colour is
    // 0xFF0000FF, and both times are 0.
    void insertProjectRow(const QString &id, const QString &key, const QString &status = QStringLiteral("active")) {
        exec(*database,
             QStringLiteral("INSERT INTO projects (id, key, name, color_value, status, created_at, updated_at) "
                            "VALUES (?, ?, 'Raw', 4278190335, ?, 0, 0)"),
             {id, key, status});
    }

    // Touches only the project's own tag rows: no catalog entry is made for the name.
    void addTagRow(const QString &projectId, const QString &name) {
        exec(*database, QStringLiteral("INSERT INTO project_tags (project_id, name) VALUES (?, ?)"), {projectId, name});
    }

    void emptyCatalog() { exec(*database, QStringLiteral("DELETE FROM project_tag_catalog")); }

    QList<ProjectTag> catalogInOrder() {
        auto stream = service->watchTagCatalog();
        // Waiting runs the event loop so the stream can deliver. The check is not fatal: after a
        // timeout the test is marked failed and an empty list is returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stream->hasValue(); }, kHangLimitMs));
        return stream->value().value_or(QList<ProjectTag>());
    }

    ProjectTagsByProject tagsByProject() {
        auto stream = service->watchTags();
        EXPECT_TRUE(QTest::qWaitFor([&] { return stream->hasValue(); }, kHangLimitMs));
        return stream->value().value_or(ProjectTagsByProject());
    }

    QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // Members are destroyed in reverse order, so the fixture lets go of the service first, then
    // the repository, then the database.
    std::shared_ptr<db::AppDatabase> database;
    std::shared_ptr<SqlProjectRepository> repository;
    std::shared_ptr<ProjectService> service;
};

} // namespace tovrin::test
