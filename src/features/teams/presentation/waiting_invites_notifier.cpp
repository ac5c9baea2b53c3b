/*
 * Keeps the list of waiting invitations and carries out their acceptance. Every change goes
 * through `setState`, which rebuilds the row model from the state and then signals. Loading and
 * accepting may overlap, so each takes up the current state again after its wait and changes only
 * its own part. A generation number, raised at each sign-in or sign-out, makes replies from before
 * it void.
 */
#include "features/teams/presentation/waiting_invites_notifier.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/teams/domain/team_usecases.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

namespace tovrin {

WaitingInvitesNotifier::WaitingInvitesNotifier(Dependencies deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)),
      m_rows(new KeyedListModel({"id", "projectName", "sentence", "expiryLabel", "joinLabel", "busy"}, this)) {
    // Stored before connecting, so the first status signal is compared with the real starting
    // point and does not count as a sign-in.
    m_signedIn = signedIn();
    if (m_deps.status)
        connect(m_deps.status.data(), &SyncStatusNotifier::stateChanged, this, [this] {
            const bool now = signedIn();
            if (now == m_signedIn)
                return;
            // Every sign-in or sign-out starts from nothing.
            m_signedIn = now;
            // Raised before the state is cleared: a load or acceptance still waiting holds the old
            // number and stops when its reply arrives. Clearing the state also frees
            // `acceptingId`, so the next sign-in can accept at once.
            ++m_generation;
            m_accepted.clear();
            setState(WaitingInvitesState{});
        });
}

WaitingInvitesNotifier *WaitingInvitesNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, waitingInvitesProvider);
}

// A status that is absent or already destroyed counts as signed out.
bool WaitingInvitesNotifier::signedIn() const { return m_deps.status && m_deps.status->activity() != SyncActivity::LocalOnly; }

// An equal state is dropped here, so a reload that brings the same list neither touches the rows
// nor signals.
void WaitingInvitesNotifier::setState(WaitingInvitesState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    QList<KeyedListModel::Row> rows;
    for (const WaitingInvite &invite : m_state.invites) {
        // An empty `acceptingId` equals no id, so without an acceptance running no row is busy.
        const bool busy = m_state.acceptingId == invite.id;
        const QString sentence = invite.invitedByName + QStringLiteral(" invited you as a ") +
                                 ProjectRoleText::label(invite.role).toLower() + QLatin1Char('.');
        // The first value is the row's key. The list after it must keep the order of the role
        // names given in the constructor, since it is matched by position.
        rows.append({invite.id,
                     {invite.id, invite.projectName, sentence, TeamUsecases::expiryLabel(invite.expiresAt),
                      busy ? QStringLiteral("Joining…") : QStringLiteral("Join ") + invite.projectName, busy}});
    }
    // The rows are set before the signal, so a handler that reads the model finds it in step with
    // the state.
    m_rows->setRows(rows);
    emit stateChanged();
}

QString WaitingInvitesNotifier::header() const {
    const auto count = m_state.invites.size();
    if (count == 1)
        return QStringLiteral("You have been invited");
    return QStringLiteral("You have been invited to %1 projects").arg(count);
}

QCoro::Task<> WaitingInvitesNotifier::load() {
    if (!signedIn()) {
        setState(WaitingInvitesState{});
        co_return;
    }
    QPointer<WaitingInvitesNotifier> self(this);
    const quint64 generation = m_generation;
    auto asking = m_deps.service->waitingInvites();
    QList<WaitingInvite> invites = co_await asking;
    // `self` is tested first because the notifier may have been destroyed during the wait, and
    // reading `m_generation` would then touch freed memory.
    if (!self || generation != m_generation)
        co_return;
    // A list asked for before "a" was accepted can arrive afterwards with "a" still in it; the ids
    // kept in `m_accepted` take it out.
    invites.removeIf([this](const WaitingInvite &i) { return m_accepted.contains(i.id); });
    // Only the list is replaced: an acceptance that ran meanwhile keeps its own state.
    WaitingInvitesState s = m_state;
    s.invites = std::move(invites);
    s.message.reset();
    setState(s);
}

// The id is taken by value because it is used again after the wait, when a caller's reference
// could be gone.
QCoro::Task<> WaitingInvitesNotifier::accept(QString inviteId) {
    if (m_state.acceptingId)
        co_return;
    QPointer<WaitingInvitesNotifier> self(this);
    const quint64 generation = m_generation;
    WaitingInvitesState s = m_state;
    s.acceptingId = inviteId;
    s.message.reset();
    setState(s);
    auto accepting = m_deps.service->acceptWaitingInvite(inviteId);
    const TeamOutcome<AcceptedInvite> outcome = co_await accepting;
    if (!self || generation != m_generation)
        co_return;
    // Read again instead of reusing the copy from before the wait, since a load may have replaced
    // the invitations meanwhile.
    s = m_state;
    s.acceptingId.reset();
    if (!outcome.ok()) {
        s.message = outcome.error;
        setState(s);
        co_return;
    }
    // Recorded only on success: a refused invitation stays in the list with the message and can be
    // tried again.
    m_accepted.insert(inviteId);
    s.invites.removeIf([&](const WaitingInvite &i) { return i.id == inviteId; });
    s.message.reset();
    setState(s);
    if (m_deps.invalidateRoles)
        m_deps.invalidateRoles();
    if (m_deps.resyncFromScratch) {
        auto resyncing = m_deps.resyncFromScratch();
        // The row is already gone by now, and the result is not used. Nothing after this wait
        // touches the notifier, so `self` needs no second test.
        co_await resyncing;
    }
}

void WaitingInvitesNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("A waiting invitation step")); }
void WaitingInvitesNotifier::startAccept(const QString &inviteId) { launchTeamStep(accept(inviteId), QStringLiteral("A waiting invitation step")); }

const Provider<WaitingInvitesNotifier> waitingInvitesProvider{
    QStringLiteral("waitingInvitesProvider"), [](ProviderContainer &c) {
        WaitingInvitesNotifier::Dependencies deps;
        deps.service = c.get(teamServiceProvider);
        auto status = c.get(syncStatusProvider);
        // The notifier holds the status through a QPointer and the resync function holds it
        // weakly, so neither keeps it alive.
        deps.status = status.get();
        deps.invalidateRoles = invalidateThrough(c.get(projectRolesProvider));
        deps.resyncFromScratch = resyncThrough(status);
        return std::make_shared<WaitingInvitesNotifier>(std::move(deps));
    }};

} // namespace tovrin
