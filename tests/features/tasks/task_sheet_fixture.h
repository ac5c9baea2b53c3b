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

class MemoryScopeViews final : public ScopeViewPreferencesRepository {
public:
    ScopeViewPreferences load(const QString &) const override { return {}; }
    QCoro::Task<void> save(QString, ScopeViewPreferences) override { co_return; }
};

class RecordingToasts final : public ToastSink {
public:
    void showSuccess(const QString &m) override { successes.append(m); }
    void showError(const QString &m) override { errors.append(m); }
    QStringList successes;
    QStringList errors;
};

// The project page of p1 with "now" pinned, toasts recorded and TZ set to a zone with daylight
// saving for the test's length only; the scope "Launch" holds the phases Alpha and Beta (open)
// and Gamma (finished).
class TaskSheetFixture : public TaskTreeFixture {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsSet("TZ"))
            m_savedTz = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        tzset();
        TaskTreeFixture::SetUp();
        now = QDateTime(QDate(2026, 6, 10), QTime(18, 30));
        exec(*db, QStringLiteral("INSERT INTO project_scopes (id, project_id, name, created_at, updated_at) "
                                 "VALUES ('s1', 'p1', 'Launch', 0, 0)"));
        int order = 0;
        for (const auto &[id, name, finished] : {std::tuple{"alpha", "Alpha", false}, {"beta", "Beta", false},
                                                 {"gamma", "Gamma", true}})
            exec(*db,
                 QStringLiteral("INSERT INTO scope_phases (id, scope_id, name, status, finished_at, sort_order, "
                                "created_at, updated_at) VALUES (?, 's1', ?, ?, ?, ?, 0, 0)"),
                 {QString::fromLatin1(id), QString::fromLatin1(name),
                  QString::fromLatin1(finished ? "finished" : "planned"),
                  finished ? db::SqlValue(qint64(1)) : db::SqlValue(std::monostate{}), order++});
        auto factory = std::make_shared<TaskScreenTimerFactory>([] { return std::make_unique<QtRevealTimer>(); });
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, db),
            ProviderOverride::of(taskServiceProvider, service),
            ProviderOverride::of(taskViewPreferencesServiceProvider,
                                 std::make_shared<TaskViewPreferencesService>(preferences)),
            ProviderOverride::of(projectRolesSnapshotProvider, roles),
            ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts)),
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(sync)),
            ProviderOverride::of(taskScreenTimerFactoryProvider, factory),
            ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                 std::make_shared<ScopeViewPreferencesService>(std::make_shared<MemoryScopeViews>())),
            ProviderOverride::of(attachmentFileStoreProvider, folders.store),
            ProviderOverride::of<ShareSheet>(shareSheetProvider, share),
            ProviderOverride::of(taskFileOpenerProvider, std::make_shared<FileOpener>([this](const QString &path) {
                opened.append(path);
                return openSucceeds;
            })),
            ProviderOverride::of(taskSheetClockProvider, std::make_shared<TaskClock>([this] { return now; })),
        });
        router = std::make_unique<Router>(QStringLiteral("/projects"));
        router->pushNamed(QStringLiteral("project-detail"), QMap<QString, QString>{{"id", "p1"}});
    }
    void TearDown() override {
        ui.reset();
        container.reset();
        TaskTreeFixture::TearDown();
        if (m_savedTz)
            qputenv("TZ", *m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

    bool load(QSize size = {900, 760}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl("qrc:/Tovrin/Tasks/qml/ProjectDetailScreen.qml"),
                      {{"projectId", "p1"}, {"router", QVariant::fromValue(router.get())}}, size))
            return false;
        ui->setDarkTheme(dark);
        pageTree = &container->read(taskTreeNotifierProvider, QStringLiteral("p1"));
        ScopesNotifier &scopes = container->read(scopesNotifierProvider, QStringLiteral("p1"));
        return ui->waitFor([&] { return pageTree->loaded() && !pageTree->busy() && scopes.ready(); });
    }

    // Adds a task through the service and waits for the page to list it.
    QString seedTask(const QString &title, std::optional<QString> parentId = std::nullopt,
                     std::optional<QString> phaseId = std::nullopt) {
        const QString id = await(service->create(parentId, "p1", phaseId, title))->id();
        EXPECT_TRUE(ui->waitFor([&] { return pageTree->contains(id); }));
        return id;
    }

    bool openSheet(const QString &taskId) {
        QMetaObject::invokeMethod(ui->root(), "openTaskDetails", Q_ARG(QString, taskId));
        if (!ui->waitForItem("task-detail-sheet"))
            return false;
        // Lets the opening animation end, so taps land where the sheet rests.
        ui->settle(400);
        return true;
    }

    QQuickItem *item(const QString &name) const { return ui->find(name); }
    bool shown(const QString &name) const { return item(name) && item(name)->isVisible(); }
    // Scrolls the sheet that holds the item until the item shows, then clicks it.
    void tap(const QString &name) {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
            if (p->objectName() != QLatin1String("sheet-list"))
                continue;
            auto *content = QQmlProperty::read(p, "contentItem").value<QQuickItem *>();
            const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
            const qreal maxY = std::max(0.0, QQmlProperty::read(p, "contentHeight").toReal() - p->height());
            QQmlProperty::write(p, "contentY", std::clamp(y - p->height() / 3, 0.0, maxY));
            break;
        }
        ui->settle(20);
        ui->click(target);
    }
    QString prop(const QString &name, const char *property) const {
        return QQmlProperty::read(item(name), property).toString();
    }
    db::SqlValue column(const QString &column, const QString &taskId) {
        return scalar(*db, QStringLiteral("SELECT %1 FROM tasks WHERE id = ?").arg(column), {taskId});
    }
    std::optional<QDateTime> remindAtOf(const QString &taskId) { return db::dateTimeFromSql(column("remind_at", taskId)); }

    QDateTime now;
    AttachmentFolders folders;
    std::shared_ptr<RecordingShareSheet> share = std::make_shared<RecordingShareSheet>();
    QStringList opened;
    bool openSucceeds = true;
    std::shared_ptr<CountingSync> sync = std::make_shared<CountingSync>();
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    std::unique_ptr<QmlHarness> ui;
    TaskTreeNotifier *pageTree = nullptr;

private:
    std::optional<QByteArray> m_savedTz;
};

} // namespace tovrin::test
