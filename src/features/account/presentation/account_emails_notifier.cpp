/*
 * Keeps the account's profile, flags and message in one state value and publishes each change of
 * it through setState(), which also refills the row model. A request sets its flag, waits for the
 * service, then applies the reply to the state of that moment, provided the notifier still exists
 * and no sign-out has raised m_generation meanwhile. Changes that return a profile share save(),
 * while load() and requestCode() follow the same steps on their own. The start methods run these
 * coroutines for QML and pass the outcome to a callback.
 */
#include "features/account/presentation/account_emails_notifier.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/account/account_profile_providers.h"
#include "features/account/domain/account_email_usecases.h"

#include <QSet>

namespace tovrin {
namespace {

// The order must match that of the values rowsOf() puts in each row.
const QList<QByteArray> kRoles{"email", "label", "isPrimary", "projectIds", "subtitle"};

QList<KeyedListModel::Row> rowsOf(const std::optional<AccountProfile> &profile) {
    QList<KeyedListModel::Row> rows;
    if (!profile)
        return rows;
    QSet<QString> seen;
    for (const AccountEmailAddress &address : profile->emails) {
        // Rows are keyed by address: a repeated one is shown once.
        if (seen.contains(address.email))
            continue;
        seen.insert(address.email);
        // A primary address labelled "Work" gets the subtitle "Work · Primary"; the label role
        // itself stays "Work".
        const QString subtitle = address.isPrimary ? address.label + QStringLiteral(" · Primary") : address.label;
        rows.append({address.email, {address.email, address.label, address.isPrimary, address.projectIds, subtitle}});
    }
    return rows;
}

// Holds the status only weakly until it runs; from then on `shown` keeps it alive until the
// refresh has ended. If the status is already gone, nothing happens.
QCoro::Task<> refreshStatusOf(std::weak_ptr<SyncStatusNotifier> status) {
    if (const auto shown = status.lock()) {
        auto refreshing = shown->refreshStatus();
        co_await refreshing;
    }
}

} // namespace

AccountEmailsNotifier::AccountEmailsNotifier(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_emails(new KeyedListModel(kRoles, this)) {
    followStatus();
}

AccountEmailsNotifier::~AccountEmailsNotifier() = default;

AccountEmailsNotifier *AccountEmailsNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, accountEmailsProvider);
}

QString AccountEmailsNotifier::displayName() const {
    return m_state.profile ? m_state.profile->displayName.value_or(QString()) : QString();
}

void AccountEmailsNotifier::followStatus() {
    if (!m_deps.status)
        return;
    // Read before connecting, so that a notifier created while someone is signed in still notices
    // the first sign-out.
    m_signedIn = m_deps.status->activity() != SyncActivity::LocalOnly;
    connect(m_deps.status.data(), &SyncStatusNotifier::stateChanged, this, [this] {
        // A status object that no longer exists counts as signed out.
        const bool signedIn = m_deps.status && m_deps.status->activity() != SyncActivity::LocalOnly;
        // Only the step from signed in to signed out: the status starts local-only at start-up.
        if (m_signedIn && !signedIn)
            forgetAccount();
        m_signedIn = signedIn;
    });
}

// The single place where m_state is replaced. An equal state stops here, so QML gets no needless
// signal. The rows are set before stateChanged is emitted, so handlers of that signal find the
// model and the properties in agreement.
void AccountEmailsNotifier::setState(AccountEmailsState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    m_emails->setRows(rowsOf(m_state.profile));
    emit stateChanged();
}

// The fresh state also clears the loading and saving flags, so the next account can start requests
// while old ones are still under way. A request begun at generation 4 finds 5 when it returns and
// drops its reply.
void AccountEmailsNotifier::forgetAccount() {
    ++m_generation;
    setState(AccountEmailsState{});
}

void AccountEmailsNotifier::resetAddFlow() {
    AccountEmailsState next = m_state.withoutPending().withoutMessage();
    next.saving = false;
    setState(std::move(next));
}

QCoro::Task<> AccountEmailsNotifier::load() {
    // Only the loading flag is tested, so a load may run while a change is being saved.
    if (m_state.loading || !m_deps.service)
        co_return;
    QPointer<AccountEmailsNotifier> self(this);
    const quint64 generation = m_generation;
    // This copy keeps the service alive during the wait, even if the notifier is destroyed.
    const std::shared_ptr<AccountProfileService> service = m_deps.service;
    AccountEmailsState next = m_state.withoutMessage();
    next.loading = true;
    setState(std::move(next));

    std::optional<AccountProfile> profile;
    std::exception_ptr error;
    try {
        auto refreshing = service->refresh();
        profile = co_await refreshing;
    } catch (...) {
        // Kept and handled only after the check below, so a request that fails after a sign-out
        // leaves no message for the next user.
        error = std::current_exception();
    }
    // `self` must be tested first: once the notifier is gone, its members can no longer be
    // touched. For the same reason everything after the wait goes through `self`.
    if (!self || self->m_generation != generation)
        co_return;
    // Taken anew rather than from `next`: a change may have started or ended during the wait, and
    // its flag and result would otherwise be overwritten.
    AccountEmailsState after = self->m_state;
    after.loading = false;
    if (error) {
        AppLogger::warn(QStringLiteral("The account's e-mail addresses could not be loaded: ") + ApiFailure::forLog(error));
        after.message = ApiFailureMessage::forError(error, kLoadFailed);
        after.loadFailed = true;
    } else {
        after.loadFailed = false;
        // A refresh that brings no profile keeps the one already shown and still counts as a
        // successful load.
        if (profile)
            after.profile = std::move(profile);
    }
    self->setState(std::move(after));
}

// `change` makes the service call and must yield the whole updated profile, which replaces the
// held one. A call made while another change is saving is refused with false, not queued, and sets
// no message. On failure the old profile stays and `fallback` is handed on for building the
// message.
QCoro::Task<bool> AccountEmailsNotifier::save(Change change, QString fallback, std::function<void(AccountEmailsState &)> onSuccess) {
    if (m_state.saving || !m_deps.service)
        co_return false;
    QPointer<AccountEmailsNotifier> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<AccountProfileService> service = m_deps.service;
    AccountEmailsState next = m_state.withoutMessage();
    next.saving = true;
    setState(std::move(next));

    std::optional<AccountProfile> profile;
    std::exception_ptr error;
    try {
        auto calling = change(*service);
        profile = co_await calling;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || self->m_generation != generation)
        co_return false;
    AccountEmailsState after = self->m_state;
    after.saving = false;
    if (error) {
        AppLogger::warn(QStringLiteral("An e-mail change failed: ") + ApiFailure::forLog(error));
        after.message = ApiFailureMessage::forError(error, fallback);
        self->setState(std::move(after));
        co_return false;
    }
    after.profile = std::move(profile);
    after.loadFailed = false;
    // Runs on the copy before it is published, so the new profile and these edits reach QML in a
    // single stateChanged.
    if (onSuccess)
        onSuccess(after);
    self->setState(std::move(after));
    co_return true;
}

// Separate from save() because the service returns no profile here; it shares the saving flag,
// though, so it cannot overlap with a change.
QCoro::Task<bool> AccountEmailsNotifier::requestCode(QString email, QString label) {
    if (m_state.saving || !m_deps.service)
        co_return false;
    QPointer<AccountEmailsNotifier> self(this);
    const quint64 generation = m_generation;
    const std::shared_ptr<AccountProfileService> service = m_deps.service;
    AccountEmailsState next = m_state.withoutMessage();
    next.saving = true;
    setState(std::move(next));

    std::exception_ptr error;
    try {
        auto requesting = service->requestSecondaryEmail(email, label);
        co_await requesting;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || self->m_generation != generation)
        co_return false;
    AccountEmailsState after = self->m_state;
    after.saving = false;
    if (error) {
        AppLogger::warn(QStringLiteral("A confirmation code could not be sent: ") + ApiFailure::forLog(error));
        after.message = ApiFailureMessage::forError(error, kRequestFailed);
        self->setState(std::move(after));
        co_return false;
    }
    after.pendingEmail = email.trimmed().toLower();
    after.pendingLabel = label.trimmed();
    after.codeSent = true;
    self->setState(std::move(after));
    co_return true;
}

QCoro::Task<bool> AccountEmailsNotifier::confirmCode(QString code) {
    if (!m_state.pendingEmail)
        co_return false;
    // Address and label come from the state, so the code is confirmed for the address it was
    // requested for. The pending values are cleared only on success; after a wrong code the user
    // can try again.
    const QString email = *m_state.pendingEmail;
    const QString label = m_state.pendingLabel.value_or(QString());
    auto saving = save([code, email, label](AccountProfileService &service) { return service.confirmSecondaryEmail(code, email, label); },
                       kConfirmFailed, [](AccountEmailsState &state) { state = state.withoutPending(); });
    co_return co_await saving;
}

QCoro::Task<bool> AccountEmailsNotifier::makePrimary(QString email) {
    QPointer<AccountEmailsNotifier> self(this);
    auto saving = save([email](AccountProfileService &service) { return service.makePrimaryEmail(email); }, kPrimaryFailed);
    const bool saved = co_await saving;
    // The status shows the primary address.
    if (saved && self && self->m_deps.refreshSyncStatus) {
        try {
            auto refreshing = self->m_deps.refreshSyncStatus();
            co_await refreshing;
        } catch (...) {
            // A failed status refresh is only logged: the address has already changed, so the
            // answer stays yes.
            AppLogger::warn(QStringLiteral("The sync status could not be read: ") + ApiFailure::forLog(std::current_exception()));
        }
    }
    co_return saved;
}

QCoro::Task<bool> AccountEmailsNotifier::updateLabel(QString email, QString label) {
    auto saving =
        save([email, label](AccountProfileService &service) { return service.updateEmailLabel(email, label); }, kLabelFailed);
    co_return co_await saving;
}

QCoro::Task<bool> AccountEmailsNotifier::remove(QString email) {
    auto saving = save([email](AccountProfileService &service) { return service.removeSecondaryEmail(email); }, kRemoveFailed);
    co_return co_await saving;
}

QCoro::Task<bool> AccountEmailsNotifier::setProjectEmail(QString email, QString projectId) {
    auto saving = save([email, projectId](AccountProfileService &service) { return service.setProjectEmail(email, projectId); },
                       kProjectFailed);
    co_return co_await saving;
}

// QCoro tasks start at once, so `operation` has already run up to its first wait when it arrives
// here. The lambda captures nothing and takes all it needs as parameters: these live in the
// coroutine's frame, while the lambda object is gone after this statement.
void AccountEmailsNotifier::answerLater(QCoro::Task<bool> operation, const QJSValue &done) {
    [](QPointer<AccountEmailsNotifier> self, QCoro::Task<bool> running, QJSValue callback) -> QCoro::Task<> {
        // Stays false when the operation throws, so the callback still gets its answer.
        bool ok = false;
        try {
            ok = co_await std::move(running);
        } catch (...) {
            AppLogger::warn(QStringLiteral("An e-mail operation failed: ") + ApiFailure::forLog(std::current_exception()));
        }
        // The default `done` is not callable and is skipped; so is any callback once the notifier
        // is gone.
        if (self && callback.isCallable())
            callback.call({QJSValue(ok)});
    }(this, std::move(operation), done);
}

void AccountEmailsNotifier::startLoad() {
    [](QCoro::Task<> loading) -> QCoro::Task<> {
        try {
            co_await std::move(loading);
        } catch (...) {
            AppLogger::warn(QStringLiteral("The e-mail addresses could not be loaded: ") + ApiFailure::forLog(std::current_exception()));
        }
    }(load());
}

void AccountEmailsNotifier::startRequestCode(const QString &email, const QString &label, const QJSValue &done) {
    answerLater(requestCode(email, label), done);
}

void AccountEmailsNotifier::startConfirmCode(const QString &code, const QJSValue &done) { answerLater(confirmCode(code), done); }

void AccountEmailsNotifier::startMakePrimary(const QString &email, const QJSValue &done) {
    answerLater(makePrimary(email), done);
}

void AccountEmailsNotifier::startUpdateLabel(const QString &email, const QString &label, const QJSValue &done) {
    answerLater(updateLabel(email, label), done);
}

void AccountEmailsNotifier::startRemove(const QString &email, const QJSValue &done) { answerLater(remove(email), done); }

void AccountEmailsNotifier::startSetProjectEmail(const QString &email, const QString &projectId, const QJSValue &done) {
    answerLater(setProjectEmail(email, projectId), done);
}

// An absent result reaches QML as an empty string, here and in the two methods below.
QString AccountEmailsNotifier::validateEmail(const QString &text) const {
    return AccountEmailUsecases::validateEmail(text).value_or(QString());
}

QString AccountEmailsNotifier::validateLabel(const QString &text) const {
    return AccountEmailUsecases::validateLabel(text).value_or(QString());
}

QString AccountEmailsNotifier::validateCode(const QString &text) const {
    return AccountEmailUsecases::validateCode(text).value_or(QString());
}

const Provider<AccountEmailsNotifier> accountEmailsProvider{
    QStringLiteral("accountEmailsProvider"), [](ProviderContainer &c) {
        // Captured weakly, so the callback stored in the notifier does not keep the status alive;
        // the QPointer in deps does not own it either. The service, in contrast, is shared.
        std::weak_ptr<SyncStatusNotifier> status = c.get(syncStatusProvider);
        AccountEmailsNotifier::Dependencies deps;
        deps.service = c.get(accountProfileServiceProvider);
        deps.status = c.get(syncStatusProvider).get();
        deps.refreshSyncStatus = [status] { return refreshStatusOf(status); };
        return std::make_shared<AccountEmailsNotifier>(std::move(deps));
    }};

} // namespace tovrin
