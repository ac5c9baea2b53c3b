/*
 * Prepares the project page and its task detail sheet for UI tests, with the clock, toasts,
 * sharing and file opening replaced by objects a test can set or inspect. SetUp fixes the time
 * zone before anything else and then adds the phases; load brings up the page, and seedTask and
 * openSheet rely on it being loaded. The replacements read the fixture's fields when they are
 * called, so a test can change them while the page is open.
 */
#pragma once

#include "features/scopes/presentation/scopes_notifier.h"
#include "features/scopes/scope_providers.h"
#include "attachment_files_fixture.h"
#include "core/platform/share_sheet.h"
#include "features/tasks/attachment_export_providers.h"
#include "task_screen_fixture.h"

#include <QDateTime>
#include <QTimeZone>

#include <ctime>
#include <optional>

namespace tovrin::test {

// Keeps view preferences out of any storage: loading gives the defaults and saving does nothing,
// so no test can influence the next.
class MemoryScopeViews final : public ScopeViewPreferencesRepository {
public:
    ScopeViewPreferences load(const QString &) const override { return {}; }
    QCoro::Task<void> save(QString, ScopeViewPreferences) override { co_return; }
};

// Keeps the messages in the order they were shown, successes and errors apart, for tests to
// compare.
class RecordingToasts final : public ToastSink {
public:
    void showSuccess(const QString &m) override { successes.append(m); }
    void showError(const QString &m) override { errors.append(m); }
    QStringList successes;
    QStringList errors;
};

// The project page of p1 with "now" pinned, toasts recorded, files in folders of the test's own,
// and TZ set to a zone with daylight saving for the test's length only; the scope "Launch" holds the phases Alpha and Beta (open)
// and Gamma (finished).
class TaskSheetFixture : public TaskScreenFixture {
public:
    void SetUp() override {
        // Remembers whether TZ was set at all, because an unset variable and an empty one must be
        // restored differently.
        if (qEnvironmentVariableIsSet("TZ"))
            m_savedTz = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // Makes the C library read the new TZ; changing the variable alone need not affect times
        // already being converted.
        tzset();
        // Local time, so it has to be built after the zone is set. New York is on summer time on
        // this date, four hours behind UTC, which makes 18:30 the same moment as 22:30 UTC.
        now = QDateTime(QDate(2026, 6, 10), QTime(18, 30));
        TaskScreenFixture::SetUp();
        exec(*db, QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) "
                                 "VALUES ('s1', 'p1', 'Launch', 0, 0)"));
        int order = 0;
        // The first entry spells out the tuple type and the others take it over. Sort orders are
        // 0, 1 and 2, and only the finished phase gets a finished_at value; the open ones get
        // null.
        for (const auto &[id, name, finished] : {std::tuple{"alpha", "Alpha", false}, {"beta", "Beta", false},
                                                 {"gamma", "Gamma", true}})
            exec(*db,
                 QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, status, finished_at, sort_order, "
                                "created_at, updated_at) VALUES (?, 's1', ?, ?, ?, ?, 0, 0)"),
                 {QString::fromLatin1(id), QString::fromLatin1(name),
                  QString::fromLatin1(finished ? "finished" : "planned"),
                  finished ? db::SqlValue(qint64(1)) : db::SqlValue(std::monostate{}), order++});
    }
    void TearDown() override {
        TaskScreenFixture::TearDown();
        // Released before the old zone comes back, so whatever the container still runs while
        // closing sees the test's zone.
        container.reset();
        if (m_savedTz)
            qputenv("TZ", *m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    std::vector<ProviderOverride> extraOverrides() override {
        std::vector<ProviderOverride> extra;
        extra.push_back(ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                             std::make_shared<ScopeViewPreferencesService>(
                                                 std::make_shared<MemoryScopeViews>())));
        extra.push_back(ProviderOverride::of(attachmentFileStoreProvider, folders.store));
        extra.push_back(ProviderOverride::of<ShareSheet>(shareSheetProvider, share));
        // Records the path and answers with openSucceeds as it stands at that moment, so a test
        // can make opening fail after the page has loaded.
        extra.push_back(ProviderOverride::of(taskFileOpenerProvider, std::make_shared<FileOpener>([this](const QString &path) {
            opened.append(path);
            return openSucceeds;
        })));
        // Reads the field on every call, so assigning a new now moves the sheet's time without a
        // reload.
        extra.push_back(ProviderOverride::of(taskSheetClockProvider, std::make_shared<TaskClock>([this] { return now; })));
        return extra;
    }
    // The name finds the recorder declared in this class, not the page fixture's member of the
    // same name.
    std::shared_ptr<ToastSink> toastSink() override { return toasts; }

    // A loaded page is not enough: the scopes of p1 load on their own, and the sheet's phases come
    // from them.
    bool load(QSize size = {900, 760}, bool dark = false) {
        if (!TaskScreenFixture::load(size, dark))
            return false;
        ScopesNotifier &scopes = container->read(scopesNotifierProvider, QStringLiteral("p1"));
        return ui->waitFor([&] { return scopes.ready(); }) && ui->waitForScreen();
    }

    // Adds a task through the service and waits for the page to list it.
    QString seedTask(const QString &title, std::optional<QString> parentId = std::nullopt,
                     std::optional<QString> phaseId = std::nullopt) {
        // The parent and phase must be ones the service accepts, as the result is used without
        // asking whether a task was created.
        const QString id = await(service->create(parentId, "p1", phaseId, title))->id();
        EXPECT_TRUE(ui->waitFor([&] { return pageTree->contains(id); }));
        return id;
    }

    // Opens the sheet by calling the page's QML function by name, then waits for the sheet to
    // appear and come to rest. False means it never appeared.
    bool openSheet(const QString &taskId) {
        QMetaObject::invokeMethod(ui->root(), "openTaskDetails", Q_ARG(QString, taskId));
        if (!ui->waitForItem("task-detail-sheet"))
            return false;
        ui->settle(400);
        QQuickItem *sheet = ui->find(QStringLiteral("task-detail-sheet"));
        waitUntilStill(sheet);
        return sheet != nullptr;
    }

    // Lets an opening or resizing sheet come to rest, so a tap lands where the item is: on a
    // loaded machine its animation can outlast any fixed wait.
    void waitUntilStill(QQuickItem *item) {
        // A start position far outside any scene, so the first reading cannot count as standing
        // still. Two equal readings in a row end the wait; after 100 rounds it gives up without
        // failing the test.
        QRectF last(-1e9, -1e9, 0, 0);
        for (int i = 0; i < 100 && item; ++i) {
            const QRectF now = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (now == last)
                return;
            last = now;
            ui->settle(50);
        }
    }

    bool shown(const QString &name) const { return item(name) && item(name)->isVisible(); }
    // Scrolls the sheet that holds the item until the item shows, then clicks it.
    void tap(const QString &name) {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        // Climbs from the item to the list around it. An item outside such a list is clicked where
        // it is.
        for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
            if (p->objectName() != QLatin1String("sheet-list"))
                continue;
            auto *content = QQmlProperty::read(p, "contentItem").value<QQuickItem *>();
            // Measured inside the scrolled content, so the result does not depend on how far the
            // list is scrolled already.
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal maxY = std::max(0.0, QQmlProperty::read(p, "contentHeight").toReal() - p->height());
            // Aims to put the item a third of the way down, within the list's range. With a height
            // of 600 and content of 1500 the limit is 900: an item at 1000 scrolls to 800, one at
            // 1400 would need 1200 and stops at 900.
            QQmlProperty::write(p, "contentY", std::clamp(y - p->height() / 3, 0.0, maxY));
            break;
        }
        ui->settle(20);
        waitUntilStill(target);
        ui->click(target);
    }
    // The column name becomes part of the SQL text, because a placeholder can stand only for a
    // value; the task id is bound.
    db::SqlValue column(const QString &column, const QString &taskId) {
        return scalar(*db, QStringLiteral("SELECT %1 FROM tasks WHERE id = ?").arg(column), {taskId});
    }
    std::optional<QDateTime> remindAtOf(const QString &taskId) { return db::dateTimeFromSql(column("remind_at", taskId)); }

    QDateTime now;
    AttachmentFolders folders;
    std::shared_ptr<RecordingShareSheet> share = std::make_shared<RecordingShareSheet>();
    QStringList opened;
    bool openSucceeds = true;
    // Shadows the page fixture's: the sheets' toasts include successes.
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();

private:
    // Empty when TZ was not set before the test, in which case TearDown removes the variable.
    std::optional<QByteArray> m_savedTz;
};

} // namespace tovrin::test
