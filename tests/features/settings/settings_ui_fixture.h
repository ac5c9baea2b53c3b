/*
 * Puts the settings screen on a notifier whose outside effects go to fakes that record the calls,
 * so a test acts on the QML and then compares plain lists and strings. SetUp opens the preferences
 * and wires the notifier and its container onto the engine of `ui`, but loads no QML: a test calls
 * loadScreen or openShareSheet itself. adsEnabled and signOutError are read when the notifier
 * asks, so they may be changed at any time, while theme and website are handed over in
 * buildNotifier and need another call to it after a change.
 */
#pragma once

#include "core/database/key_value_store.h"
#include "core/database/preferences_service.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/providers/qml_container.h"
#include "core/router/router.h"
#include "core/sync/sync_status_notifier.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/utils/toasts.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_flow.h"
#include "features/settings/presentation/settings_notifier.h"
#include "support/coro.h"
#include "support/qml_harness.h"

#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tovrin::test {

// A sync status the test sets: signed out, or signed in with a name and an e-mail.
class ScriptedSyncStatus : public SyncStatusNotifier {
public:
    // Replaces the whole state. The last sync is fixed at 09:55, five minutes before the 10:00
    // that the fixture's clock gives, so texts about its age do not depend on when the test runs.
    void signIn(std::optional<QString> email, std::optional<QString> displayName) {
        SyncStatusState s;
        s.activity = SyncActivity::Idle;
        s.email = std::move(email);
        s.displayName = std::move(displayName);
        s.lastSyncedAt = QDateTime(QDate(2026, 4, 29), QTime(9, 55));
        setState(s);
    }
    void signOut() { setState(SyncStatusState{}); }
};

class RecordingLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(const QUrl &url, LaunchMode) override {
        opened.append(url.toString(QUrl::FullyEncoded));
        co_return true;
    }
    QStringList opened;
};

class RecordingShareSheet : public ShareSheet {
public:
    // Files are refused and nothing is recorded; only text sharing leaves a trace.
    QCoro::Task<bool> shareFiles(QList<SharedFile>, QString, std::optional<QRectF>) override { co_return false; }
    // One call appends once to each list, so entries at the same index belong together.
    QCoro::Task<bool> shareText(QString text, QString subject, std::optional<QRectF> origin) override {
        texts.append(text);
        subjects.append(subject);
        origins.append(origin);
        co_return true;
    }
    QStringList texts;
    QStringList subjects;
    QList<std::optional<QRectF>> origins;
};

// The settings screen on a real preferences box and theme controller, with a scripted sync
// status, a recorded launcher, share sheet and clipboard, and a sign-out that answers what the
// test says.
class SettingsUiFixture : public ::testing::Test {
public:
    void SetUp() override {
        registerAppFonts();
        ASSERT_TRUE(dir.isValid());
        openPreferences();
        buildNotifier();
    }

    // Makes a new store on the same folder. A notifier built earlier keeps the old theme, so
    // buildNotifier has to follow, as it does in SetUp.
    void openPreferences() {
        store = std::make_unique<KeyValueStore>();
        store->init(dir.path());
        preferences = std::make_shared<PreferencesService>(await(store->openBox(QStringLiteral("preferences"))));
        theme = std::make_shared<ThemeController>(preferences);
    }

    void buildNotifier() {
        SettingsNotifier::Dependencies deps;
        deps.theme = theme;
        deps.syncStatus = syncStatus;
        deps.launcher = launcher;
        deps.toasts = std::shared_ptr<Toasts>(&toasts, [](Toasts *) {});
        deps.shareSheet = shareSheet;
        // Logs the choice, then answers with the error text as it stands at that moment. The
        // captured `this` lives in the lambda object and not in the coroutine, so if a co_await
        // were added here, the lambda would have to outlive the wait.
        deps.signOut = [this](bool clear) -> QCoro::Task<QString> {
            signOuts.push_back(clear);
            co_return QString(signOutError);
        };
        deps.adsEnabled = [this] { return adsEnabled; };
        deps.copyToClipboard = [this](const QString &text) { clipboard = text; };
        deps.clock = [] { return QDateTime(QDate(2026, 4, 29), QTime(10, 0)); };
        deps.website = website;
        notifier = std::make_shared<SettingsNotifier>(std::move(deps));
        container = std::make_unique<ProviderContainer>(
            std::vector<ProviderOverride>{ProviderOverride::of(settingsNotifierProvider, notifier),
                                          ProviderOverride::of(authFlowProvider, authFlow)});
        installContainer(ui.engine(), &ui.engine(), *container);
        Toasts::installFor(ui.engine(), &toasts);
    }

    bool loadScreen(QSize size = {720, 1100}) { return loadScreenIn(ui, size); }
    // Installs nothing on the harness: buildNotifier covers only `ui`, so another harness needs
    // its container and toasts installed before this.
    bool loadScreenIn(QmlHarness &harness, QSize size = {720, 1100}) {
        return harness.load(QUrl(QStringLiteral("qrc:/Tovrin/Settings/qml/SettingsScreen.qml")),
                       {{QStringLiteral("router"), QVariant::fromValue(&router)}}, size) != nullptr;
    }
    // A missing item gives a marker text and not an empty one, so it cannot pass for an item whose
    // text is empty.
    QString read(const QString &objectName, const char *property = "text") {
        QObject *item = ui.findObject(objectName);
        return item ? QQmlProperty::read(item, property).toString() : QStringLiteral("<missing>");
    }
    // The texts of a row's title and subtitle.
    QStringList rowTexts(const QString &objectName) {
        QQuickItem *row = ui.find(objectName);
        if (!row)
            return {QStringLiteral("<missing>")};
        QStringList texts;
        for (const char *part : {"title", "subtitle"})
            texts.append(QQmlProperty::read(row, part).toString());
        return texts;
    }
    bool visible(const QString &objectName) {
        QQuickItem *item = ui.find(objectName);
        return item && item->isVisible();
    }
    // The share sheet over an empty page, opened once the page is in its window.
    bool openShareSheet(QSize size) {
        // A Timer has no parent property, so `parent` here is the Rectangle's own parent. That is
        // set only once the page is in its window, which is why the call waits for the event loop.
        if (!ui.loadInline(R"(
            import QtQuick
            import Tovrin.Core
            import Tovrin.Settings
            Rectangle {
                color: Theme.surface
                Timer { interval: 0; running: true; onTriggered: SettingsDialogs.showShareAppSheet(parent) }
            })", {}, size))
            return false;
        if (!ui.waitForItem("share-app-copy-link"))
            return false;
        ui.settle(400);
        return true;
    }

    // Taps a row after scrolling it into view.
    bool tap(const QString &objectName) {
        QQuickItem *item = ui.find(objectName);
        if (!item)
            return false;
        if (auto *list = qobject_cast<QQuickItem *>(ui.findObject(QStringLiteral("settings-list")))) {
            const QPointF at = item->mapToItem(list, QPointF(0, 0));
            // Aims to put the row 40 below the top of the list: with contentY 100 and the row at
            // 900, y is 100 + 900 - 40 = 960. If the content is 1500 high in a list of 1100, the
            // end is at 400, so 400 is written and the row stands at 600. The 0 in maxY covers
            // content shorter than the list, where clamp would otherwise get an upper bound below
            // its lower one.
            const qreal y = QQmlProperty::read(list, "contentY").toReal() + at.y() - 40;
            const qreal maxY = std::max<qreal>(0, QQmlProperty::read(list, "contentHeight").toReal() - list->height());
            QQmlProperty::write(list, "contentY", std::clamp<qreal>(y, 0, maxY));
            ui.settle(30);
        }
        ui.click(item);
        return true;
    }
    // Taps the text button whose objectName is given, once it is shown (dialog buttons animate in).
    bool press(const QString &objectName) {
        if (!ui.waitFor([&] { return visible(objectName); }))
            return false;
        ui.settle(200);
        return ui.click(objectName);
    }

    QTemporaryDir dir;
    QString website = QStringLiteral("https://tovrin.app");
    QmlHarness ui;
    Toasts toasts{nullptr};
    Router router{QStringLiteral("/settings")};
    std::unique_ptr<KeyValueStore> store;
    std::shared_ptr<PreferencesService> preferences;
    std::shared_ptr<ThemeController> theme;
    std::shared_ptr<ScriptedSyncStatus> syncStatus = std::make_shared<ScriptedSyncStatus>();
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<RecordingShareSheet> shareSheet = std::make_shared<RecordingShareSheet>();
    std::vector<bool> signOuts;
    QString signOutError;
    bool adsEnabled = false;
    QString clipboard;
    // Takes the syncStatus member above, so it has to stay declared after it: members are
    // initialised in declaration order.
    std::shared_ptr<AuthFlow> authFlow = std::make_shared<AuthFlow>(syncStatus, nullptr);
    std::shared_ptr<SettingsNotifier> notifier;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace tovrin::test
