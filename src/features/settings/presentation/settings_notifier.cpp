/*
 * Serves the settings page: theme choice, account card, web links, sharing and sign-out. Its state
 * is mostly borrowed: the getters read the theme controller, the sync status and the account
 * notifier, whose signals are passed on as this object's own. Actions called from QML start
 * coroutines through guarded(), so their failures end in the log. The providers at the end
 * assemble the dependencies, most of which may be absent, and the methods check for that.
 */
#include "features/settings/presentation/settings_notifier.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/theme/theme_controller.h"
#include "core/utils/app_logger.h"
#include "core/utils/links.h"
#include "core/utils/toasts.h"
#include "core/widgets/load_state.h"
#include "features/account/account_ui_providers.h"
#include "features/account/presentation/auth_notifier.h"
#include "nimbra/tovrin_nimbra.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <exception>
#include <utility>

namespace tovrin {

namespace {

const QString kShareText = QStringLiteral("Tovrin — Finish what you start.");

// Runs a coroutine started from QML; its failures end in the log, never in the event loop.
QCoro::Task<> guarded(QCoro::Task<> task, QString what) {
    // The exception is carried out of the handler and logged afterwards. Callers drop the returned
    // task, so nobody else would see it.
    std::exception_ptr error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        AppLogger::warn(what + QStringLiteral(": ") + AppLogger::describe(error));
}

} // namespace

QString websiteAddress() { return QStringLiteral(TOVRIN_WEBSITE_URL); }

SettingsNotifier::SettingsNotifier(Dependencies deps, QObject *parent) : QObject(parent), m_deps(std::move(deps)) {
    // The clock and website get defaults here, so later code uses both without checking; the other
    // dependencies may stay empty.
    if (!m_deps.clock)
        m_deps.clock = [] { return QDateTime::currentDateTime(); };
    if (m_deps.website.isEmpty())
        m_deps.website = websiteAddress();
    if (m_deps.theme)
        connect(m_deps.theme.get(), &ThemeController::stateChanged, this, &SettingsNotifier::themeChanged);
    if (m_deps.syncStatus)
        connect(m_deps.syncStatus.get(), &SyncStatusNotifier::stateChanged, this, &SettingsNotifier::accountChanged);
    if (m_deps.account)
        connect(m_deps.account.get(), &AuthNotifier::signingOutChanged, this, &SettingsNotifier::signingOutChanged);
    // The sign-out row shows either the email or the signing-out text, so it has to be refreshed
    // when either source changes.
    connect(this, &SettingsNotifier::accountChanged, this, &SettingsNotifier::signOutRowChanged);
    connect(this, &SettingsNotifier::signingOutChanged, this, &SettingsNotifier::signOutRowChanged);
}

// True for a sign-out started here and also for one the account notifier is running on its own.
bool SettingsNotifier::signingOut() const { return m_signingOut || (m_deps.account && m_deps.account->signingOut()); }

QString SettingsNotifier::signOutDetail() const { return signingOut() ? kSigningOut : accountEmail(); }

SettingsNotifier *SettingsNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, settingsNotifierProvider);
}

int SettingsNotifier::themeIndex() const {
    return m_deps.theme ? int(m_deps.theme->state().option) : int(AppThemeOption::system);
}

void SettingsNotifier::setThemeIndex(int index) {
    // The index is cast straight to the enum, so anything outside 0 to AppThemeOption::dark is
    // dropped first.
    if (!m_deps.theme || index < 0 || index > int(AppThemeOption::dark))
        return;
    // setOption publishes the choice at once and stores it when it differs.
    guarded(m_deps.theme->setOption(AppThemeOption(index)), QStringLiteral("Could not store the theme"));
}

// Not the opposite of signedOut(): while the account is unread or unreadable both are false, and
// accountLoad() then tells which of the two it is.
bool SettingsNotifier::signedIn() const {
    return m_deps.syncStatus && m_deps.syncStatus->activity() != SyncActivity::LocalOnly;
}

bool SettingsNotifier::signedOut() const { return !m_deps.syncStatus || m_deps.syncStatus->state().signedOut(); }

int SettingsNotifier::accountLoad() const {
    if (signedIn() || signedOut())
        return LoadState::Ready;
    // syncStatus cannot be null here, since signedOut() is true without it and has already
    // returned.
    return m_deps.syncStatus->state().accountRead == SyncAccountRead::Failed ? LoadState::Failed : LoadState::Loading;
}

QString SettingsNotifier::profileTitle() const {
    if (signedOut())
        return QStringLiteral("No account yet");
    // Not read yet, or unreadable: the card's load state says which.
    if (!signedIn())
        return QStringLiteral("Account");
    const QString label = m_deps.syncStatus->state().accountLabel().value_or(QString());
    return label.isEmpty() ? QStringLiteral("Account") : label;
}

QString SettingsNotifier::avatarLetter() const {
    if (!signedIn())
        return {};
    const QString label = m_deps.syncStatus->state().accountLabel().value_or(QString());
    // A label "mira" gives "M"; an empty label gives no letter.
    return label.isEmpty() ? QString() : label.left(1).toUpper();
}

QString SettingsNotifier::profileDetail() const {
    if (signedOut())
        return QStringLiteral("Your work stays on this device until you sign in");
    if (!signedIn())
        return {};
    return SyncStatusUsecases::detail(m_deps.syncStatus->state(), m_deps.clock());
}

int SettingsNotifier::statusLoad() const {
    // A failed status read counts only while signed in, so the card shows no error to a user who
    // has no account.
    return signedIn() && m_deps.syncStatus->state().readFailed ? LoadState::Failed : LoadState::Ready;
}

QString SettingsNotifier::accountEmail() const {
    return signedIn() ? m_deps.syncStatus->state().email.value_or(QString()) : QString();
}

QString SettingsNotifier::websiteHost() const { return QUrl(m_deps.website).host(); }

QCoro::Task<> SettingsNotifier::openAddress(QString address) {
    if (!m_deps.launcher || !m_deps.toasts)
        co_return;
    // Local copies keep both objects alive while openLink works through references to them, even
    // if this notifier is destroyed in the meantime.
    auto launcher = m_deps.launcher;
    auto toasts = m_deps.toasts;
    co_await openLink(address, *launcher, *toasts);
}

void SettingsNotifier::openPage(const QString &path, bool dark) {
    // Stays false when the setting is missing or cannot be read, so the page opens all the same.
    bool ads = false;
    try {
        ads = m_deps.adsEnabled && m_deps.adsEnabled();
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Ads setting unreadable: ") + QString::fromUtf8(e.what()));
    }
    QString address;
    try {
        address = appPageUri(m_deps.website + path, dark ? Brightness::Dark : Brightness::Light, ads)
                      .toString(QUrl::FullyEncoded);
    } catch (const std::exception &) {
        // An address that does not parse reaches openLink as it is, which says it cannot open it.
        address = m_deps.website + path;
    }
    guarded(openAddress(address), QStringLiteral("Could not open a web page"));
}

void SettingsNotifier::openWebsite() { guarded(openAddress(m_deps.website), QStringLiteral("Could not open the web site")); }

void SettingsNotifier::shareLink(const QRectF &origin) {
    if (!m_deps.shareSheet)
        return;
    // An empty rectangle means the caller has no place to point at, and the share sheet then gets
    // no anchor.
    std::optional<QRectF> anchor;
    if (!origin.isEmpty())
        anchor = origin;
    auto sharing = [](std::shared_ptr<ShareSheet> sheet, QString text, std::optional<QRectF> at) -> QCoro::Task<> {
        co_await sheet->shareText(text, QStringLiteral("Tovrin"), at);
    };
    guarded(sharing(m_deps.shareSheet, kShareText + u'\n' + m_deps.website, anchor),
            QStringLiteral("Could not share the link"));
}

void SettingsNotifier::copyLink() {
    if (m_deps.copyToClipboard)
        m_deps.copyToClipboard(m_deps.website);
    if (m_deps.toasts)
        m_deps.toasts->showSuccessToast(QStringLiteral("Website link copied"));
}

void SettingsNotifier::refreshStatus() {
    if (m_deps.syncStatus)
        guarded(m_deps.syncStatus->readAccountAgain(), QStringLiteral("Could not read the sync status"));
}

// Gives the error text for the user, empty when there is none to show. A call while a sign-out
// started here is running, or without a sign-out request, returns empty at once and does nothing.
QCoro::Task<QString> SettingsNotifier::runSignOut(bool clearLocalData) {
    if (m_signingOut || !m_deps.signOut)
        co_return QString();
    // This object may be destroyed during any co_await below, so members are touched afterwards
    // only once `self` has been checked.
    QPointer<SettingsNotifier> self(this);
    m_signingOut = true;
    emit signingOutChanged();
    // A copy: the request's own state must outlive this notifier while it runs.
    const SignOutRequest request = m_deps.signOut;
    QString error;
    std::exception_ptr failure;
    try {
        error = co_await request(clearLocalData);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        AppLogger::warn(QStringLiteral("Sign-out failed: ") + AppLogger::describe(failure));
        error = QStringLiteral("Something went wrong while signing out. Please try again.");
    }
    if (!self)
        co_return error;
    if (m_deps.syncStatus) {
        auto syncStatus = m_deps.syncStatus;
        try {
            co_await syncStatus->refreshStatus();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            AppLogger::warn(QStringLiteral("Could not read the sync status: ") + AppLogger::describe(failure));
    }
    if (self) {
        // Cleared only after the sync status was read again, so the row keeps its signing-out text
        // until then and does not fall back to the old email.
        m_signingOut = false;
        emit signingOutChanged();
    }
    co_return error;
}

void SettingsNotifier::signOut(bool clearLocalData, const QJSValue &done) {
    auto run = [](QPointer<SettingsNotifier> self, bool clear, QJSValue callback) -> QCoro::Task<> {
        // QCoro tasks start at once, so `self` is still valid here; it needs checking only after
        // the wait, before the callback runs.
        const QString error = co_await self->runSignOut(clear);
        if (self && callback.isCallable())
            callback.call({QJSValue(error)});
    };
    guarded(run(this, clearLocalData, done), QStringLiteral("Sign-out failed"));
}

const Provider<SignOutRequest> signOutRequestProvider{
    QStringLiteral("signOutRequestProvider"), [](ProviderContainer &c) {
        // The account notifier's sign-out, awaited until it is no longer busy; its error text is
        // what the user is told.
        std::shared_ptr<AuthNotifier> auth = c.get(authFormProvider);
        // The closure owns `auth`, and the running coroutine reads it from there, which is why
        // runSignOut() holds a copy of the request until it finishes.
        return std::make_shared<SignOutRequest>([auth](bool clearLocalData) -> QCoro::Task<QString> {
            auth->signOut(clearLocalData);
            // stateChanged may fire for steps in between, so busy() is tested again after each
            // signal. If the sign-out is already over, the loop is skipped and nothing waits for a
            // signal that will not come.
            while (auth->busy())
                co_await qCoro(auth.get(), &AuthNotifier::stateChanged);
            co_return auth->error();
        });
    }};

const Provider<SettingsNotifier> settingsNotifierProvider{
    QStringLiteral("settingsNotifierProvider"), [](ProviderContainer &c) {
        SettingsNotifier::Dependencies deps;
        deps.theme = c.get(themeControllerProvider);
        deps.syncStatus = c.get(syncStatusProvider);
        deps.launcher = c.get(urlLauncherProvider);
        deps.toasts = c.get(toastsProvider);
        deps.shareSheet = c.get(shareSheetProvider);
        deps.signOut = *c.get(signOutRequestProvider);
        // The same account notifier that the sign-out request drives, so signingOut() also
        // reflects that request.
        deps.account = c.get(authFormProvider);
        // The facade is installed by start-up; the container outlives this notifier.
        deps.adsEnabled = [&c] { return c.read(nimbraProvider).ads().config().enabled; };
        deps.copyToClipboard = [](const QString &text) {
            if (auto *clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
        };
        return std::make_shared<SettingsNotifier>(std::move(deps));
    }};

} // namespace tovrin
