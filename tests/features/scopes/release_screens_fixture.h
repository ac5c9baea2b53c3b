#pragma once

#include "core/platform/share_sheet.h"
#include "core/providers/qml_container.h"
#include "core/utils/toasts.h"
#include "features/projects/project_providers.h"
#include "features/scopes/presentation/scopes_notifier.h"
#include "features/scopes/scope_providers.h"
#include "roadmap_db_fixture.h"
#include "support/qml_harness.h"

#include <QAbstractItemModelTester>
#include <QQmlProperty>
#include <QTest>

#include <memory>

namespace tovrin::test {

// Remembers the texts it was asked to share.
class TextShareRecorder final : public ShareSheet {
public:
    struct Call {
        QString text;
        QString subject;
    };
    QCoro::Task<bool> shareFiles(QList<SharedFile>, QString, std::optional<QRectF>) override { co_return false; }
    QCoro::Task<bool> shareText(QString text, QString subject, std::optional<QRectF>) override {
        calls.append({text, subject});
        co_return true;
    }
    QList<Call> calls;
};

// Keeps the expansion in memory: these pages never change it.
class NoScopeViewPreferences final : public ScopeViewPreferencesRepository {
public:
    ScopeViewPreferences load(const QString &) const override { return {}; }
    QCoro::Task<void> save(QString, ScopeViewPreferences) override { co_return; }
};

// The versions and release notes pages of project p1 on a real database, with their toasts,
// clipboard and share sheet in the test's hands.
class ReleaseScreensTest : public RoadmapDbTest {
public:
    void SetUp() override {
        RoadmapDbTest::SetUp();
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, database),
            ProviderOverride::of(scopeViewPreferencesServiceProvider,
                                 std::make_shared<ScopeViewPreferencesService>(std::make_shared<NoScopeViewPreferences>())),
            ProviderOverride::of(projectRolesSnapshotProvider, roles),
            ProviderOverride::of<ShareSheet>(shareSheetProvider, share),
            ProviderOverride::of(toastsProvider, toasts),
        });
    }
    void TearDown() override {
        ui.reset();
        container.reset();
        RoadmapDbTest::TearDown();
    }

    void viewOnly() { roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}}); }

    // The roadmap state of p1 once it shows what the database holds.
    ScopesNotifier &roadmap() { return container->read(scopesNotifierProvider, QStringLiteral("p1")); }
    bool settled() {
        ScopesNotifier &notifier = roadmap();
        const qint64 versions = count(QStringLiteral("SELECT COUNT(*) FROM versions"));
        const qint64 phases = count(QStringLiteral("SELECT COUNT(*) FROM scope_phases"));
        return ui->waitFor([&] {
            return notifier.ready() && notifier.state().versions.size() == versions &&
                   notifier.state().phases.size() == phases;
        });
    }

    // Loads a page of the module with the given properties, after the roadmap state has loaded.
    QObject *load(const QString &file, QVariantMap properties, QSize size = {900, 800}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        Toasts::installFor(ui->engine(), toasts.get());
        if (!settled())
            return nullptr;
        properties.insert(QStringLiteral("projectId"), QStringLiteral("p1"));
        QObject *root = ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/") + file), properties, size);
        if (root)
            ui->setDarkTheme(dark);
        return root;
    }

    QQuickItem *item(const QString &name) const { return ui->find(name); }
    QVariant prop(const QString &name, const char *property) const { return QQmlProperty::read(item(name), property); }
    // The text input inside a kit text field.
    QQuickItem *input(const QString &fieldName) const { return item(fieldName + QStringLiteral("-input")); }
    void setText(const QString &fieldName, const QString &text) {
        QQmlProperty::write(input(fieldName), QStringLiteral("text"), text);
    }
    // Clicks a point of an item given as fractions of its size.
    void clickAt(QQuickItem *target, qreal fx, qreal fy = 0.5) {
        ASSERT_NE(target, nullptr);
        const QPointF at = target->mapToScene(QPointF(target->width() * fx, target->height() * fy));
        QTest::mouseClick(ui->window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }
    bool waitForToast(const QString &message) {
        return ui->waitFor([&] { return toasts->shown() && toasts->message() == message; });
    }
    // Empties the toast between steps so the next one can be told apart.
    void clearToast() { toasts->dismiss(); }

    std::shared_ptr<ProjectRolesSnapshot> roles = std::make_shared<ProjectRolesSnapshot>();
    std::shared_ptr<TextShareRecorder> share = std::make_shared<TextShareRecorder>();
    std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>(nullptr);
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace tovrin::test
