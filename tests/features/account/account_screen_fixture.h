/*
 * Hosts account pages in a QML harness, over a provider container whose sync status, profile
 * service and toast sink are objects the fixture holds. A test loads a page with load or
 * loadInline, then reads items by name, taps them or types into them; those helpers go through ui,
 * so a load has to come first. The container and the doubles last for the whole test while each
 * load makes a new harness, so state kept in them carries over from one page to the next.
 */
#pragma once

#include "account_profile_fixture.h"
#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/sync/sync_status_notifier.h"
#include "features/account/account_profile_providers.h"
#include "support/qml_harness.h"

#include <QQmlProperty>

namespace tovrin::test {

// A status the test sets whole; counts the cycles and refreshes asked of it.
class ShownSyncStatus final : public SyncStatusNotifier {
public:
    void show(SyncStatusState next) { setState(std::move(next)); }
    // Builds a fresh state, so held entries, pending counts and messages from an earlier show are
    // dropped.
    void showSignedIn(const QString &email, std::optional<QString> name = std::nullopt) {
        SyncStatusState next;
        next.activity = SyncActivity::Idle;
        next.email = email;
        next.displayName = std::move(name);
        next.lastSyncedAt = QDateTime::currentDateTime();
        show(next);
    }
    // Only counts the request; the state stays as it is until the test calls show.
    QCoro::Task<bool> syncNow() override {
        ++syncs;
        co_return true;
    }
    QCoro::Task<bool> act(SyncHeldAction action, SyncHeldKey key) override {
        acts.append({action, key.text()});
        co_return true;
    }
    int syncs = 0;
    QList<std::pair<SyncHeldAction, QString>> acts;
};

class RecordedToasts final : public ToastSink {
public:
    void showError(const QString &m) override { errors.append(m); }
    QStringList errors;
};

// The account's screens on the stand-in server, in a container of their own.
class AccountScreenFixture : public AccountProfileFixture {
protected:
    // The casts register both doubles under their interface types while the fixture keeps the
    // concrete pointers, so the test drives the same objects the page sees.
    void SetUp() override {
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(status)),
            ProviderOverride::of(accountProfileServiceProvider, service),
            ProviderOverride::of(toastSinkProvider, std::static_pointer_cast<ToastSink>(toasts)),
        });
    }
    // The engine was given the container by reference, so the harness goes while the container is
    // still alive.
    void TearDown() override { ui.reset(); }

    bool load(const QString &qml, QVariantMap properties = {}, QSize size = {720, 900}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->load(QUrl(QStringLiteral("qrc:/Tovrin/Account/qml/") + qml), properties, size))
            return false;
        ui->setDarkTheme(dark);
        return true;
    }

    bool loadInline(const QByteArray &qml, QSize size = {720, 400}, bool dark = false) {
        ui = std::make_unique<QmlHarness>();
        installContainer(ui->engine(), &ui->engine(), *container);
        if (!ui->loadInline(qml, {}, size))
            return false;
        ui->setDarkTheme(dark);
        return true;
    }

    QQuickItem *item(const QString &name) const { return ui->find(name); }
    // A missing item counts as not shown, so false does not tell absent from hidden; a null result
    // from item does.
    bool shown(const QString &name) const {
        QQuickItem *found = item(name);
        if (!found)
            return false;
        for (QQuickItem *p = found; p; p = p->parentItem()) {
            if (!p->isVisible())
                return false;
        }
        return true;
    }
    QVariant prop(const QString &name, const char *property) const { return QQmlProperty::read(item(name), property); }
    QString text(const QString &name, const char *property = "text") const { return prop(name, property).toString(); }

    // Lets an opening sheet come to rest, so a tap lands where the item is.
    void waitUntilStill(QQuickItem *target) {
        // A loaded machine may draw no frame for a while: a time between looks would call a
        // sheet still that has not moved yet, so it looks once per frame drawn.
        ui->waitForScreen();
        // No item lies at this rectangle, so the first look never matches and at least one frame
        // passes before the target counts as still. After 1000 looks it returns without failing.
        QRectF last(-1e9, -1e9, 0, 0);
        for (int i = 0; i < 1000 && target; ++i) {
            const QRectF now = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
            if (now == last)
                return;
            last = now;
            ui->waitForFrame();
        }
    }
    void tap(const QString &name) {
        QQuickItem *target = item(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        waitUntilStill(target);
        ui->click(target);
    }
    void typeInto(const QString &field, const QString &typed) {
        QQuickItem *input = item(field + QStringLiteral("-input"));
        ASSERT_NE(input, nullptr) << field.toStdString();
        input->forceActiveFocus();
        // Selecting all makes the typed text replace the old one. Typing nothing would leave the
        // old text in place, so an empty string becomes a Backspace on the selection.
        QTest::keySequence(ui->window(), QKeySequence::SelectAll);
        if (typed.isEmpty())
            QTest::keyClick(ui->window(), Qt::Key_Backspace);
        else
            ui->typeText(typed);
    }

    std::shared_ptr<ShownSyncStatus> status = std::make_shared<ShownSyncStatus>();
    std::shared_ptr<RecordedToasts> toasts = std::make_shared<RecordedToasts>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace tovrin::test
