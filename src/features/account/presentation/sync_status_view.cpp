/*
 * Turns the sync state into texts, numbers and load states for QML. The getters read the
 * notifier's state afresh, and changed() tells QML to read them again, after a state change and
 * once a minute. The list of held records is refilled separately, from the state and the project
 * roles. Commands go the other way, through free coroutines that hold the services and not the
 * view, so they can finish after the view is gone; their failures end in the log.
 */
#include "features/account/presentation/sync_status_view.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/widgets/load_state.h"
#include "features/account/account_profile_providers.h"
#include "features/account/domain/account_profile_service.h"

namespace tovrin {
namespace {

// Has static storage because state() returns a reference, which must stay valid when there is no
// notifier.
const SyncStatusState kSignedOut;

// Two separate try blocks: a failed profile refresh must not keep the status from being read
// again. The parameters are weak, and each service is locked only when its step begins, then held
// until that step ends.
QCoro::Task<> refreshAccountOf(std::weak_ptr<AccountProfileService> profiles, std::weak_ptr<SyncStatusNotifier> status) {
    try {
        if (const auto service = profiles.lock()) {
            auto loading = service->refresh();
            co_await loading;
        }
    } catch (...) {
        // The page shows what the session already holds.
        AppLogger::info(QStringLiteral("The profile could not be refreshed: ") + AppLogger::describe(std::current_exception()));
    }
    // A failed read of the account is kept in the status itself.
    try {
        // The refresh above may have taken a while; if the notifier has gone meanwhile, this step
        // is skipped.
        if (const auto shown = status.lock()) {
            auto reading = shown->readAccountAgain();
            co_await reading;
        }
    } catch (...) {
        AppLogger::warn(QStringLiteral("sync: the status could not be read — ") + AppLogger::describe(std::current_exception()));
    }
}

QCoro::Task<> syncNowOf(std::weak_ptr<SyncStatusNotifier> status) {
    try {
        if (const auto shown = status.lock()) {
            auto running = shown->syncNow();
            co_await running;
        }
    } catch (...) {
        AppLogger::warn(QStringLiteral("sync: the cycle could not start — ") + AppLogger::describe(std::current_exception()));
    }
}

QCoro::Task<> actOf(std::weak_ptr<SyncStatusNotifier> status, SyncHeldAction action, SyncHeldKey key) {
    try {
        if (const auto shown = status.lock()) {
            auto acting = shown->act(action, std::move(key));
            co_await acting;
        }
    } catch (...) {
        AppLogger::warn(QStringLiteral("sync: a listed record could not be handled — ") + AppLogger::describe(std::current_exception()));
    }
}

} // namespace

SyncStatusView::SyncStatusView(std::shared_ptr<SyncStatusNotifier> status, std::shared_ptr<AccountProfileService> profiles,
                               Clock now, QObject *parent)
    : QObject(parent), m_status(std::move(status)), m_profiles(std::move(profiles)),
      m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTime(); })) {
    // Filled once by hand as well, since the signal only reports later changes. m_roles is still
    // null here, so the list first gets its entries without roles.
    if (m_status) {
        connect(m_status.get(), &SyncStatusNotifier::stateChanged, this, &SyncStatusView::changed);
        connect(m_status.get(), &SyncStatusNotifier::stateChanged, this, [this] { m_unsynced.setEntries(state().held, m_roles.get()); });
        m_unsynced.setEntries(state().held, m_roles.get());
    }
    // detail() depends on the clock as well as on the state, so its text can go out of date while
    // the state stands still.
    m_ageTimer.setInterval(std::chrono::minutes(1));
    connect(&m_ageTimer, &QTimer::timeout, this, &SyncStatusView::changed);
    m_ageTimer.start();
}

SyncStatusView::~SyncStatusView() = default;

void SyncStatusView::setProjectRoles(std::shared_ptr<SyncProjectRoles> roles) {
    // The old roles object may live on with another owner, so its connection is cut before the
    // pointer is replaced.
    if (m_roles)
        disconnect(m_roles.get(), nullptr, this, nullptr);
    m_roles = std::move(roles);
    if (m_roles)
        connect(m_roles.get(), &SyncProjectRoles::changed, this, [this] { m_unsynced.setEntries(state().held, m_roles.get()); });
    // Refilled at once, also when the new roles are null, so the list does not keep entries built
    // with the old ones.
    m_unsynced.setEntries(state().held, m_roles.get());
}

SyncStatusView *SyncStatusView::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, syncStatusViewProvider);
}

const SyncStatusState &SyncStatusView::state() const { return m_status ? m_status->state() : kSignedOut; }

bool SyncStatusView::signedIn() const { return state().activity != SyncActivity::LocalOnly; }
bool SyncStatusView::syncing() const { return state().activity == SyncActivity::Syncing; }
QString SyncStatusView::headline() const { return SyncStatusUsecases::headline(state()); }
QString SyncStatusView::detail() const { return SyncStatusUsecases::detail(state(), m_now()); }
// A failed read counts only while signed in: with LocalOnly and readFailed set, the result is
// still Ready.
int SyncStatusView::statusLoad() const { return signedIn() && state().readFailed ? LoadState::Failed : LoadState::Ready; }
bool SyncStatusView::settled() const { return SyncStatusUsecases::settled(state()); }

QString SyncStatusView::message() const { return state().message.value_or(QString()); }
QString SyncStatusView::email() const { return state().email.value_or(QString()); }

QString SyncStatusView::displayName() const {
    const QString name = state().displayName.value_or(QString()).trimmed();
    return name;
}

QString SyncStatusView::stage() const {
    const std::optional<QString> &stage = state().syncingStage;
    // A stage that is present but empty gets the general text too.
    return stage && !stage->isEmpty() ? *stage : QStringLiteral("Syncing account data…");
}

int SyncStatusView::percent() const { return state().progressPercent.value_or(0); }
// -1.0 means that no fraction is known, which 0.0 could not tell apart from a sync that has just
// begun. percent() makes no such difference and gives 0 for both.
double SyncStatusView::fraction() const { return state().progressFraction.value_or(-1.0); }

int SyncStatusView::accountLoad() const {
    // Being signed in wins over the state of the read: an account that is read again while signed
    // in stays Ready and does not fall back to Loading.
    if (signedIn())
        return LoadState::Ready;
    switch (state().accountRead) {
    case SyncAccountRead::Reading:
        return LoadState::Loading;
    case SyncAccountRead::Failed:
        return LoadState::Failed;
    case SyncAccountRead::Read:
        break;
    }
    return LoadState::Ready;
}

QCoro::Task<> SyncStatusView::refreshAccount() {
    auto running = refreshAccountOf(m_profiles, m_status);
    co_await running;
}

// The returned task is dropped, but the coroutine runs on. It catches its own exceptions, as
// nobody is left to receive them.
void SyncStatusView::startRefreshAccount() { refreshAccountOf(m_profiles, m_status); }

// An empty weak pointer cannot be locked, so the profile step is skipped and only the status is
// read again.
void SyncStatusView::refreshStatus() { refreshAccountOf({}, m_status); }

void SyncStatusView::syncNow() { syncNowOf(m_status); }

void SyncStatusView::act(const QString &key, const QString &action) {
    const std::optional<SyncHeldKey> held = SyncHeldKey::parse(key);
    const std::optional<SyncHeldAction> chosen = UnsyncedListModel::actionFromId(action);
    // Both strings come from QML; a key or action that cannot be read is ignored. Open is a known
    // action but is not passed to the notifier from here.
    if (!held || !chosen || *chosen == SyncHeldAction::Open)
        return;
    actOf(m_status, *chosen, *held);
}

const Provider<SyncStatusView> syncStatusViewProvider{
    QStringLiteral("syncStatusViewProvider"), [](ProviderContainer &c) {
        auto view = std::make_shared<SyncStatusView>(c.get(syncStatusProvider), c.get(accountProfileServiceProvider));
        view->setKept(c.get(keptProjectsProvider));
        // The constructor has already filled the list without roles; this call fills it again with
        // them.
        view->setProjectRoles(c.get(syncProjectRolesProvider));
        return view;
    }};

} // namespace tovrin
