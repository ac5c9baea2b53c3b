/*
 * Opens the roadmap page's QML on a real database, so a test can act through taps and then check
 * both the screen and the stored rows. SetUp builds the provider container around objects the test
 * also holds, and load() opens the page on that container and keeps a pointer to the state holder
 * behind it. Tests write rows with the SQL helpers, wait until the streams have delivered them,
 * and find items by object name. Rows, roles and preferences may be set before load(), but what
 * goes through ui or notifier needs load() first.
 */
#pragma once

#include "core/providers/qml_container.h"
#include "features/projects/project_providers.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/scopes/presentation/roadmap_format.h"
#include "features/scopes/presentation/scopes_notifier.h"
#include "features/scopes/scope_providers.h"
#include "roadmap_db_fixture.h"
#include "support/qml_harness.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace tovrin::test {

// Remembers the roadmap's expansion in memory.
class MemoryRoadmapPreferences final : public ScopeViewPreferencesRepository {
public:
    // An unknown project gives a default-constructed value and leaves the hash untouched, so
    // stored.contains() still tells whether anything was saved.
    ScopeViewPreferences load(const QString &projectId) const override { return stored.value(projectId); }
    QCoro::Task<void> save(QString projectId, ScopeViewPreferences preferences) override {
        stored.insert(projectId, preferences);
        co_return;
    }
    QHash<QString, ScopeViewPreferences> stored;
};

// The roadmap tab of project p1 on a real database, with "today" fixed at noon on 15 June 2026.
class RoadmapScreenTest : public RoadmapDbTest {
public:
    // The base class goes first because the overrides below take the database it opens.
    void SetUp() override {
        RoadmapDbTest::SetUp();
        // The clock reads the today member at each call instead of copying it, so a test can move
        // the day while the page is open.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, database),
            ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                 std::make_shared<ScopeViewPreferencesService>(preferences)),
            ProviderOverride::of(projectRolesSnapshotProvider, roles),
            ProviderOverride::of(roadmapClockProvider,
                                 std::make_shared<RoadmapClock>(RoadmapClock{[this] { return today; }})),
        });
    }
    // Users go before what they use: the page, then the container its QML reads from, then the
    // database. After this, notifier must not be used.
    void TearDown() override {
        ui.reset();
        container.reset();
        RoadmapDbTest::TearDown();
    }

    // May be called again within a test: that replaces the page but keeps the container, the data
    // and the state holder.
    bool load(QSize size = {720, 900}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/ScopesView.qml")), {{"projectId", "p1"}}, size))
            return false;
        ui->setDarkTheme(dark);
        // The same provider and key as the page's projectId, so the test looks at the state the
        // page shows.
        notifier = &container->read(scopesNotifierProvider, QStringLiteral("p1"));
        // The scopes are read before the rest the page needs: until all is read it shows its
        // spinner, so the page is looked at once it shows what was read.
        return ui->waitFor([&] { return notifier->ready(); }) && ui->waitForScreen();
    }

    QQuickItem *item(const QString &name) const { return ui->find(name); }
    // False both for a missing item and for one hidden by itself or by a parent; where the
    // difference matters, compare item() with nullptr.
    bool shown(const QString &name) const {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    QVariant prop(const QString &name, const char *property) const {
        return QQmlProperty::read(item(name), property);
    }
    // Lets positioners place a newly shown item before it is tapped.
    bool click(const QString &name) {
        if (!ui->waitForItem(name))
            return false;
        ui->settle(30);
        return ui->click(name);
    }
    // A sheet takes taps once it has finished opening.
    bool sheetOpens(const QString &name) {
        if (!ui->waitForItem(name))
            return false;
        ui->settle(350);
        return true;
    }
    // Replaces the text of a kit text field.
    void retype(const QString &field, const QString &text) {
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with the
        // failure recorded.
        ASSERT_TRUE(click(field + QStringLiteral("-input")));
        // Selecting all and deleting empties the field first, so a suggested name does not end up
        // in front of the typed one.
        ui->pressKey(Qt::Key_A, Qt::ControlModifier);
        ui->pressKey(Qt::Key_Backspace);
        ui->typeText(text);
    }
    QString toast() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("message").toString(); }
    bool toastShown() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("shown").toBool(); }
    // Waits until the database has caught up with the state holder's streams.
    bool stateHas(const std::function<bool(const ScopesState &)> &test) {
        return ui->waitFor([&] { return test(notifier->state()); });
    }

    static QDateTime localDay(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }
    // Writes past the state holder, as sync would: no role check applies, and the page learns of
    // it through its streams.
    void setDeadline(const QString &phaseId, const QDateTime &deadline) {
        exec(*database, QStringLiteral("UPDATE scope_phases SET deadline = ? WHERE id = ?"),
             {db::toSql(deadline), db::toSql(phaseId)});
    }
    void setPhaseStatus(const QString &phaseId, const QString &status) {
        exec(*database, QStringLiteral("UPDATE scope_phases SET status = ? WHERE id = ?"),
             {db::toSql(status), db::toSql(phaseId)});
    }
    // The path is built from the parent alone, so parent "t1" gives "/t1/" at depth 1 and has to
    // be a top-level task itself. The number also serves as the sort order.
    void addSubtask(const QString &id, const QString &parentId, qint64 number, const std::optional<QString> &phaseId) {
        exec(*database,
             QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, parent_id, "
                            "path, depth, scope_phase_id, sort_order, created_at, updated_at) "
                            "VALUES (?, 'p1', ?, 'abc', ?, 'todo', 'none', ?, ?, 1, ?, ?, 0, 0)"),
             {db::toSql(id), db::toSql(number), db::toSql(QStringLiteral("Subtask ") + id), db::toSql(parentId),
              db::toSql(QStringLiteral("/") + parentId + u'/'), db::toSql(phaseId), db::toSql(number)});
    }
    std::optional<QString> phaseOfTask(const QString &taskId) {
        return text(QStringLiteral("SELECT scope_phase_id FROM tasks WHERE id = ?"), {db::toSql(taskId)});
    }

    // Noon keeps the fixed moment twelve hours away from either midnight.
    QDateTime today = QDateTime(QDate(2026, 6, 15), QTime(12, 0));
    std::shared_ptr<MemoryRoadmapPreferences> preferences = std::make_shared<MemoryRoadmapPreferences>();
    std::shared_ptr<ProjectRolesSnapshot> roles = std::make_shared<ProjectRolesSnapshot>();
    // Declared before ui, so the page is also destroyed first when the members go in reverse
    // order.
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QmlHarness> ui;
    // Not owned, and null until load() has opened the page.
    ScopesNotifier *notifier = nullptr;
};

} // namespace tovrin::test
