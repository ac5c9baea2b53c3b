/*
 * Runs the invitation page of one token: it checks the token locally, asks the team service for a
 * preview, reads the recipient once someone is signed in, and sends the acceptance. State changes
 * are made on a copy of m_state and handed to setState, and the page's strings are computed from
 * m_state on demand. The signed-in answers come from the sync status object instead, whose changes
 * arrive through followAccount. After an acceptance the roles are invalidated first and then
 * everything is synced again.
 */
#include "features/teams/presentation/invite_notifier.h"

#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "core/widgets/load_state.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

namespace tovrin {
namespace {

// Counted in UTF-16 units and inclusive: 512 passes, 513 does not.
constexpr int kMaxTokenLength = 512;

} // namespace

bool InviteScreenState::canAccept() const {
    return !accepted && !isAccepting && preview && preview->state == InviteState::pending;
}

InviteNotifier::InviteNotifier(QString token, Dependencies deps, QObject *parent)
    : QObject(parent), m_token(std::move(token)), m_deps(std::move(deps)) {
    // Recorded before connecting, so the first status change is compared with the account present
    // at construction.
    m_account = account();
    if (m_deps.status)
        connect(m_deps.status.data(), &SyncStatusNotifier::stateChanged, this, &InviteNotifier::followAccount);
}

// If the address becomes known later, the value moves from "?" to that address, which
// followAccount treats as a change of account.
QString InviteNotifier::account() const {
    if (!signedIn())
        return {};
    // Signed in without a known address still counts as an account.
    return m_deps.status->state().email.value_or(QStringLiteral("?"));
}

void InviteNotifier::followAccount() {
    const QString now = account();
    if (now != m_account) {
        // The recipient was read for the account that left; the next one reads its own. A
        // reading still on its way belongs to the old account too.
        ++m_recipientGeneration;
        if (m_state.recipient || m_state.addInvitedEmail) {
            InviteScreenState s = m_state;
            s.recipient.reset();
            s.addInvitedEmail = false;
            setState(s);
        }
        m_account = now;
    }
    // Sent even when the account is the same, because signedOut and accountLoad can change without
    // it.
    emit signedInChanged();
}

bool InviteNotifier::isUsableToken(const QString &token) {
    // "." and ".." would be read as path steps on the way, never as a token.
    if (token.isEmpty() || token.size() > kMaxTokenLength || token == QLatin1String(".") || token == QLatin1String(".."))
        return false;
    // Rejects a tab (control) or a zero-width space (format), for example; an ordinary space
    // passes.
    for (const QChar c : token)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

bool InviteNotifier::signedIn() const { return m_deps.status && m_deps.status->activity() != SyncActivity::LocalOnly; }

bool InviteNotifier::signedOut() const { return !m_deps.status || m_deps.status->state().signedOut(); }

// signedIn and signedOut can both be false while the stored session has not answered; only then
// does the account read decide. Without a status object signedOut is true, so the last line can
// dereference it.
int InviteNotifier::accountLoad() const {
    if (signedIn() || signedOut())
        return LoadState::Ready;
    return m_deps.status->state().accountRead == SyncAccountRead::Failed ? LoadState::Failed : LoadState::Loading;
}

// Compares the whole state, so setting a value it already has emits nothing.
void InviteNotifier::setState(InviteScreenState state) {
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<> InviteNotifier::load() {
    QPointer<InviteNotifier> self(this);
    // An earlier preview stays in the state during a reload; page() hides it by testing isLoading
    // first.
    InviteScreenState loading = m_state;
    loading.isLoading = true;
    loading.message.reset();
    setState(loading);
    if (!isUsableToken(m_token)) {
        // Such a link was damaged on its way: nothing to ask the server.
        InviteScreenState s = m_state;
        s.isLoading = false;
        s.preview.reset();
        setState(s);
        co_return;
    }
    auto asking = m_deps.service->previewInvite(m_token);
    const TeamOutcome<InvitePreview> outcome = co_await asking;
    // The notifier may be destroyed while the answer is on its way, so no member is touched before
    // this test.
    if (!self)
        co_return;
    // Copied afresh after the wait: reusing the copy made before it would undo a label or choice
    // set meanwhile. On failure the earlier preview, if any, is kept beside the message.
    InviteScreenState s = m_state;
    s.isLoading = false;
    if (outcome.value)
        s.preview = outcome.value;
    else
        s.message = outcome.error;
    setState(s);
    if (outcome.value && signedIn()) {
        auto reading = loadRecipient();
        co_await reading;
    }
}

QCoro::Task<> InviteNotifier::loadRecipient() {
    // A recipient already read is not asked for again until followAccount clears it.
    if (m_state.recipient || !m_state.preview || m_state.preview->state != InviteState::pending)
        co_return;
    QPointer<InviteNotifier> self(this);
    // If the account changes during the wait, the counter moves from 0 to 1, say, and the answer
    // for 0 is dropped, error included.
    const quint64 generation = m_recipientGeneration;
    auto asking = m_deps.service->inviteRecipient(m_token);
    const TeamOutcome<InviteRecipient> outcome = co_await asking;
    if (!self || generation != m_recipientGeneration)
        co_return;
    InviteScreenState s = m_state;
    if (outcome.value) {
        s.recipient = outcome.value;
        s.message.reset();
    } else {
        s.message = outcome.error;
    }
    setState(s);
}

QCoro::Task<> InviteNotifier::accept() {
    // Also stops a second call while the first is running, since isAccepting is set before the
    // request goes out.
    if (!m_state.canAccept())
        co_return;
    QPointer<InviteNotifier> self(this);
    InviteScreenState s = m_state;
    s.isAccepting = true;
    s.message.reset();
    setState(s);
    // The choice alone is not enough: with it on but a "primary" relationship, false is sent.
    const bool add = m_state.addInvitedEmail && m_state.recipient &&
                     m_state.recipient->relationship == InviteEmailRelationship::available;
    // A label of only spaces is sent as the default; the text in the state stays as typed.
    QString label = m_state.emailLabel.trimmed();
    if (label.isEmpty())
        label = kDefaultLabel;
    auto accepting = m_deps.service->acceptInvite(m_token, add, label);
    const TeamOutcome<AcceptedInvite> outcome = co_await accepting;
    if (!self)
        co_return;
    s = m_state;
    s.isAccepting = false;
    if (outcome.value)
        s.accepted = outcome.value;
    else
        s.message = outcome.error;
    setState(s);
    if (outcome.value && m_deps.invalidateRoles)
        m_deps.invalidateRoles();
    // The accepted state is already set, so the page shows it while this runs, and the result of
    // the resync does not alter it.
    if (outcome.value && m_deps.resyncFromScratch) {
        auto resyncing = m_deps.resyncFromScratch();
        co_await resyncing;
    }
}

void InviteNotifier::setAddInvitedEmail(bool on) {
    InviteScreenState s = m_state;
    s.addInvitedEmail = on;
    s.message.reset();
    setState(s);
}

void InviteNotifier::setEmailLabel(const QString &label) {
    InviteScreenState s = m_state;
    s.emailLabel = label;
    s.message.reset();
    setState(s);
}

void InviteNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("An invitation step")); }
void InviteNotifier::startLoadRecipient() { launchTeamStep(loadRecipient(), QStringLiteral("An invitation step")); }
void InviteNotifier::startAccept() { launchTeamStep(accept(), QStringLiteral("An invitation step")); }

void InviteNotifier::readAccountAgain() {
    if (m_deps.status)
        launchTeamStep(m_deps.status->refreshStatus(), QStringLiteral("Reading the account"));
}

// The order matters: accept() leaves the preview as it was, possibly still pending, so accepted
// must be tested before it.
QString InviteNotifier::page() const {
    if (m_state.isLoading)
        return QStringLiteral("loading");
    if (m_state.accepted)
        return QStringLiteral("accepted");
    if (!m_state.preview)
        return QStringLiteral("unavailable");
    switch (m_state.preview->state) {
    case InviteState::pending: return QStringLiteral("pending");
    case InviteState::accepted: return QStringLiteral("used");
    case InviteState::revoked: return QStringLiteral("revoked");
    case InviteState::expired: return QStringLiteral("expired");
    // Leaves the switch for "invalid" below.
    case InviteState::unknown: break;
    }
    return QStringLiteral("invalid");
}

QString InviteNotifier::roleSentence() const {
    if (!m_state.preview)
        return {};
    return m_state.preview->invitedByName + QStringLiteral(" invited you as a ") +
           ProjectRoleText::label(m_state.preview->role).toLower() + QLatin1Char('.');
}

QString InviteNotifier::roleDescription() const {
    return m_state.preview ? ProjectRoleText::description(m_state.preview->role) : QString();
}

QString InviteNotifier::relationship() const {
    if (!m_state.recipient)
        return {};
    switch (m_state.recipient->relationship) {
    case InviteEmailRelationship::primary: return QStringLiteral("primary");
    case InviteEmailRelationship::secondary: return QStringLiteral("secondary");
    case InviteEmailRelationship::available: return QStringLiteral("available");
    case InviteEmailRelationship::used: break;
    }
    return QStringLiteral("used");
}

const ProviderFamily<QString, InviteNotifier> inviteNotifierProvider{
    QStringLiteral("inviteNotifierProvider"), [](ProviderContainer &c, const QString &token) {
        InviteNotifier::Dependencies deps;
        deps.service = c.get(teamServiceProvider);
        auto status = c.get(syncStatusProvider);
        // Held through a QPointer, which does not own the status object and turns null when it is
        // destroyed; hence the null tests in the methods.
        deps.status = status.get();
        deps.invalidateRoles = invalidateThrough(c.get(projectRolesProvider));
        deps.resyncFromScratch = resyncThrough(status);
        return std::make_shared<InviteNotifier>(token, std::move(deps));
    }};

} // namespace tovrin
