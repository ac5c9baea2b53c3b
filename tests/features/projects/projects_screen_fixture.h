/*
 * Starts the projects screen in a test window over a real database file and gives tests short ways
 * to fill, read and drive it. start() builds the database, the container, the router and the
 * window; load() then puts the screen into that window. The helpers write through the container's
 * service, read state from its notifier and look at items through `ui`. A load uses the router and
 * window of the latest start(), so start() comes first.
 */
#pragma once

#include "app/frame_fakes.h"
#include "core/db/app_database.h"
#include "core/db/app_db_fixture.h"
#include "core/db/schema_upgrades.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_providers.h"
#include "support/coro.h"
#include "support/gestures.h"
#include "support/qml_harness.h"

#include <QQmlProperty>
#include <QTest>

#include <memory>

namespace tovrin::test {

// The projects screen in a window, on a container with a real database file; `restart()` drops
// the container and the window and opens the same file again, as a new start of the program would.
class ProjectsScreenFixture : public db::test::AppDbFixture {
public:
    void SetUp() override {
        AppDbFixture::SetUp();
        start();
    }

    void start() {
        // Taken down from user to used: the window has the container installed, and the container
        // holds a share of the database. Letting go of all three comes before the same path is
        // opened again.
        ui.reset();
        container.reset();
        database.reset();
        db::AppDatabase::Options options;
        options.path = path();
        options.upgrade = [](db::Connection &c, int fromVersion) { db::upgradeSchema(c, fromVersion); };
        database = std::make_shared<db::AppDatabase>(std::move(options));
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(appDatabaseProvider, database),
            ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts)),
        });
        // The old router goes here, after the window that was given a pointer to it.
        router = std::make_unique<Router>(QStringLiteral("/projects"));
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
    }
    void restart() {
        start();
        ASSERT_TRUE(load());
    }

    // True once the notifier has left "loading", so a failed read counts as loaded too. Tags and
    // counts may still be on their way.
    bool load(int width = 1200, bool dark = false, int height = 820) {
        if (!ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Projects/qml/ProjectsScreen.qml")),
                      {{QStringLiteral("router"), QVariant::fromValue(router.get())}}, {width, height}))
            return false;
        ui->setDarkTheme(dark);
        return ui->waitFor([&] { return notifier().statusName() != QStringLiteral("loading"); });
    }

    // Read afresh on each call: start() replaces the container, and a reference kept across it
    // would dangle.
    ProjectsNotifier &notifier() { return container->read(projectsNotifierProvider); }
    ProjectService &service() { return container->read(projectServiceProvider); }

    // The returned copy is taken before the status and tags are written, so use it for its id,
    // name and key, not for its status.
    Project create(const QString &name, ProjectStatus status = ProjectStatus::active, const QStringList &tags = {}) {
        Project p = await(service().create(QColor(0xFF10B981), QString(), name));
        if (status != ProjectStatus::active)
            await(service().setStatus(p.id(), status));
        if (!tags.isEmpty())
            await(service().setTags(p.id(), tags));
        return p;
    }
    bool waitProjects(int count) {
        return ui->waitFor([&] { return notifier().state().projects.size() == count; });
    }

    QQuickItem *find(const QString &name) const { return ui->find(name); }
    // Looks at the visible flag only: an item scrolled or clipped out of sight still counts as
    // shown.
    bool shown(const QString &name) const {
        QQuickItem *item = ui->find(name);
        if (!item)
            return false;
        for (QQuickItem *i = item; i; i = i->parentItem())
            if (!i->isVisible())
                return false;
        return true;
    }
    // A missing item reads as an empty string, the same as an empty text.
    QString text(const QString &name) const { return QQmlProperty::read(find(name), "text").toString(); }
    QString toast() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("message").toString(); }
    // Grows with every toast, a repeated text too.
    int toastSerial() { return ui->singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Toasts"))->property("serial").toInt(); }

    // Drags a reorderable row by its handle by `dy`, letting go once its list has taken the drag.
    void drag(QQuickItem *handle, int dy) {
        ASSERT_TRUE(handle);
        ASSERT_TRUE(dragRowBy(ui->window(), handle, dy)) << "the drag never took hold";
    }
    // Types into a kit text field (its inner input is "<name>-input").
    void typeInto(const QString &name, const QString &text) {
        QQuickItem *input = find(name + QStringLiteral("-input"));
        ASSERT_TRUE(input) << name.toStdString();
        input->forceActiveFocus();
        QQmlProperty::write(input, QStringLiteral("text"), QString());
        ui->typeText(text);
    }

    // Not replaced by start(), so toasts recorded before a restart stay in it.
    std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
    std::shared_ptr<db::AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<Router> router;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace tovrin::test
