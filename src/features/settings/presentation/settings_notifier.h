#pragma once

#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class AuthNotifier;
class SyncStatusNotifier;
class ThemeController;
class Toasts;

// The maker's web site: the home page, the base of the settings links and the address of the
// share sheet. Fixed when the program is built (TOVRIN_WEBSITE_URL).
QString websiteAddress();

// Ends the session through the account notifier, clearing this device's data first when asked;
// answers the account notifier's error text afterwards (empty when it has none).
using SignOutRequest = std::function<QCoro::Task<QString>(bool clearLocalData)>;

// The state of the settings screen and of the share sheet: the theme choice, the account card,
// the product's web pages and the sign-out.
class SettingsNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // 0 system, 1 light, 2 dark: the segments of the appearance selector.
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY themeChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY accountChanged)
    // The stored session was read and holds no account: only then is a sign-in offered.
    Q_PROPERTY(bool signedOut READ signedOut NOTIFY accountChanged)
    // Whether anyone is signed in is known (a LoadState value): Loading until the stored session
    // has answered, Failed when its last read failed.
    Q_PROPERTY(int accountLoad READ accountLoad NOTIFY accountChanged)
    Q_PROPERTY(QString profileTitle READ profileTitle NOTIFY accountChanged)
    // The avatar's letter; empty when the avatar shows the person icon.
    Q_PROPERTY(QString avatarLetter READ avatarLetter NOTIFY accountChanged)
    Q_PROPERTY(QString profileDetail READ profileDetail NOTIFY accountChanged)
    // Whether the sync status behind the detail could be read (a LoadState value).
    Q_PROPERTY(int statusLoad READ statusLoad NOTIFY accountChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountChanged)
    // A sign-out runs, started here or finishing one confirmed before the last close.
    Q_PROPERTY(bool signingOut READ signingOut NOTIFY signingOutChanged)
    // The sign-out row: shown while signed in and while a sign-out runs.
    Q_PROPERTY(bool signOutShown READ signOutShown NOTIFY signOutRowChanged)
    Q_PROPERTY(QString signOutDetail READ signOutDetail NOTIFY signOutRowChanged)
    Q_PROPERTY(QString websiteAddress READ website CONSTANT)
    Q_PROPERTY(QString websiteHost READ websiteHost CONSTANT)
public:
    struct Dependencies {
        std::shared_ptr<ThemeController> theme;
        std::shared_ptr<SyncStatusNotifier> syncStatus;
        std::shared_ptr<UrlLauncher> launcher;
        std::shared_ptr<Toasts> toasts;
        std::shared_ptr<ShareSheet> shareSheet;
        SignOutRequest signOut;
        // Says when a sign-out runs that this screen did not start; may be absent.
        std::shared_ptr<AuthNotifier> account;
        // Whether the ads section last applied is enabled; false when there is none.
        std::function<bool()> adsEnabled;
        std::function<void(const QString &)> copyToClipboard;
        std::function<QDateTime()> clock;
        QString website;
    };

    explicit SettingsNotifier(Dependencies deps, QObject *parent = nullptr);

    static SettingsNotifier *create(QQmlEngine *engine, QJSEngine *);

    int themeIndex() const;
    bool signedIn() const;
    bool signedOut() const;
    int accountLoad() const;
    QString profileTitle() const;
    QString avatarLetter() const;
    QString profileDetail() const;
    int statusLoad() const;
    QString accountEmail() const;
    bool signingOut() const;
    bool signOutShown() const { return signedIn() || signingOut(); }
    QString signOutDetail() const;
    static inline const QString kSigningOut =
        QStringLiteral("Signing out… Your sign-in is being removed from this device. Tovrin finishes this before it closes.");
    QString website() const { return m_deps.website; }
    QString websiteHost() const;

    Q_INVOKABLE void setThemeIndex(int index);
    // Opens the web site's page at `path` ("" for the home page, "/faq", …) with the display
    // flags of the current theme and ads setting.
    Q_INVOKABLE void openPage(const QString &path, bool dark);
    // The address itself, without any parameter.
    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void shareLink(const QRectF &origin);
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void refreshStatus();
    // Ignored while a sign-out runs. `done` gets the account's error text, empty after success;
    // it is not called when the notifier is gone meanwhile.
    Q_INVOKABLE void signOut(bool clearLocalData, const QJSValue &done = QJSValue());

    // The same, awaitable (tests).
    QCoro::Task<QString> runSignOut(bool clearLocalData);
    QCoro::Task<> openAddress(QString address);

signals:
    void themeChanged();
    void accountChanged();
    void signingOutChanged();
    void signOutRowChanged();

private:
    Dependencies m_deps;
    bool m_signingOut = false;
};

// The settings screen's state holder, on this container's theme, sync status and account.
extern const Provider<SettingsNotifier> settingsNotifierProvider;
// The sign-out the settings screen runs; the account feature provides it.
extern const Provider<SignOutRequest> signOutRequestProvider;

} // namespace tovrin
