/*
 * Keeps one project's approval chain in a single state value and moves it through loads and saves.
 * QML calls the start methods; an edit builds a whole new list, which runSave() hands to
 * saveEdit() to compare with a fresh read, then save() sends it and load() reads the chain back.
 * Each change of state passes through setState(), which rebuilds the rows and signals once.
 * m_loadGeneration discards outdated loads, and isSaving admits one save at a time. The notifier
 * may be destroyed during a wait, so a QPointer is checked before members are touched again.
 */
#include "features/teams/presentation/approval_chain_notifier.h"

#include "core/utils/app_logger.h"
#include "features/teams/domain/approval_chain_edits.h"
#include "features/teams/domain/release_approval_usecases.h"
#include "features/teams/presentation/team_steps.h"
#include "features/teams/team_providers.h"

#include <QPointer>

namespace tovrin {

// The role names stand in the same order as the values setState() puts in a row; change both
// together. The model is a child of this object and is deleted with it.
ApprovalChainNotifier::ApprovalChainNotifier(QString projectId, std::shared_ptr<ReleaseApprovalService> service, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_service(std::move(service)),
      m_rows(new KeyedListModel(
          {"position", "stageName", "stageDescription", "stageIsFirst", "stageIsLast", "stageOpens"}, this)) {}

void ApprovalChainNotifier::setState(ApprovalChainState state) {
    if (state == m_state)
        return;
    // Stored before the rows are built, because canConfigure() below reads m_state. The signal
    // comes last, so its listeners find the state and the rows in step.
    m_state = std::move(state);
    QList<KeyedListModel::Row> rows;
    const QList<ApprovalStage> &stages = m_state.chain.stages;
    for (int i = 0; i < stages.size(); ++i) {
        const ApprovalStage &s = stages[i];
        // Keyed by place: the chain has no ids, and a reload gives fresh indexes anyway.
        rows.append({QString::number(i),
                     {i, s.name, shownDescription(s), i == 0, i + 1 == stages.size(), canConfigure() && !s.isReadOnly()}});
    }
    m_rows->setRows(rows);
    emit stateChanged();
}

QString ApprovalChainNotifier::shownDescription(const ApprovalStage &stage) {
    // A step of an unknown kind is described only by the server: made up here it would mislead.
    if (!stage.description.isEmpty() || stage.unknownKind)
        return stage.description;
    return ReleaseApprovalUsecases::describe(stage);
}

bool ApprovalChainNotifier::canAdd() const {
    return canConfigure() && m_state.chain.stages.size() < ReleaseApprovalUsecases::kMaxStages;
}

QString ApprovalChainNotifier::overlapNote() const {
    return ReleaseApprovalUsecases::overlapNote(m_state.chain.sharedApprovers).value_or(QString());
}

QCoro::Task<> ApprovalChainNotifier::load() {
    QPointer<ApprovalChainNotifier> self(this);
    // With two loads running the counter stands at 2: the first returns holding 1 and is dropped,
    // whichever ends sooner, and the second writes its chain and clears isLoading.
    const quint64 generation = ++m_loadGeneration;
    ApprovalChainState s = m_state;
    s.isLoading = true;
    s.message.reset();
    setState(s);
    auto loading = m_service->loadChain(m_projectId);
    const ReleaseOutcome<ApprovalChain> outcome = co_await loading;
    // `self` is tested first, since reading m_loadGeneration needs a living object.
    if (!self || generation != m_loadGeneration)
        co_return;
    // Taken afresh after the wait: a save may have changed the state meanwhile, and writing back
    // the earlier copy would undo its isSaving or its steps.
    s = m_state;
    s.isLoading = false;
    if (outcome.value) {
        s.chain = *outcome.value;
        s.loaded = true;
    } else {
        // A failed load leaves the chain and `loaded` alone, so steps already read stay on the
        // page beside the message.
        s.message = outcome.error;
    }
    setState(s);
}

// The test and the mark happen without a suspension between them, so a second save started during
// the first one's wait finds the flag set.
bool ApprovalChainNotifier::startSaving() {
    if (m_state.isSaving)
        return false;
    ApprovalChainState s = m_state;
    s.isSaving = true;
    s.message.reset();
    setState(s);
    return true;
}

QCoro::Task<ChainSaveResult> ApprovalChainNotifier::save(QList<ApprovalStage> stages) {
    if (!startSaving())
        co_return ChainSaveResult{ChainSaveVerdict::dropped, {}};
    QPointer<ApprovalChainNotifier> self(this);
    auto saving = m_service->saveChain(m_projectId, std::move(stages));
    const ReleaseOutcome<QList<ApprovalStage>> outcome = co_await saving;
    // The request has already been answered, so its real result is still reported; only the state
    // is left unwritten.
    if (!self)
        co_return ChainSaveResult{outcome.ok() ? ChainSaveVerdict::saved : ChainSaveVerdict::failed, outcome.error.value_or(QString())};
    ApprovalChainState s = m_state;
    // Cleared before the reload, so another edit can begin while the chain is being read again.
    s.isSaving = false;
    if (outcome.value) {
        // The saved steps as the server took them: the next edit starts from these even when
        // the reload below fails. They are newer than any load still on its way.
        ++m_loadGeneration;
        s.isLoading = false;
        s.chain.stages = *outcome.value;
        s.loaded = true;
    }
    setState(s);
    if (!outcome.ok())
        co_return ChainSaveResult{ChainSaveVerdict::failed, *outcome.error};
    // The reply carries only the steps; the rest of the chain, such as canConfigure and
    // sharedApprovers, comes with this reload. If it fails, load() leaves a message and the
    // verdict is still saved.
    auto reloading = load();
    co_await reloading;
    co_return ChainSaveResult{ChainSaveVerdict::saved, {}};
}

QCoro::Task<ChainSaveResult> ApprovalChainNotifier::saveEdit(QList<ApprovalStage> shown, QList<ApprovalStage> edited) {
    if (!startSaving())
        co_return ChainSaveResult{ChainSaveVerdict::dropped, {}};
    QPointer<ApprovalChainNotifier> self(this);
    auto reading = m_service->loadChain(m_projectId);
    const ReleaseOutcome<ApprovalChain> fresh = co_await reading;
    // The edit was not sent yet, so a notifier gone at this point means failed even when the read
    // went well.
    if (!self)
        co_return ChainSaveResult{ChainSaveVerdict::failed, fresh.error.value_or(QString())};
    ApprovalChainState s = m_state;
    // save() takes the flag again through startSaving() and would answer dropped if it were still
    // set.
    s.isSaving = false;
    if (!fresh.value) {
        setState(s);
        co_return ChainSaveResult{ChainSaveVerdict::failed, fresh.error.value_or(ReleaseApprovalService::kChainFailed)};
    }
    // Shown steps A, B against fresh A, C, B: the page gets all three and the edit is not sent, as
    // its full list would erase C.
    if (fresh.value->stages != shown) {
        // Newer than any load still on its way.
        ++m_loadGeneration;
        s.isLoading = false;
        s.chain = *fresh.value;
        s.loaded = true;
        setState(s);
        co_return ChainSaveResult{ChainSaveVerdict::failed, kChangedMeanwhile};
    }
    setState(s);
    auto saving = save(std::move(edited));
    co_return co_await saving;
}

void ApprovalChainNotifier::runSave(std::optional<QList<ApprovalStage>> stages, const QJSValue &done) {
    // The lambda captures nothing and takes all it needs as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QPointer<ApprovalChainNotifier> self, QList<ApprovalStage> shown, std::optional<QList<ApprovalStage>> stages,
       QJSValue done) -> QCoro::Task<> {
        // Stays dropped when the edit gave no list or a save already runs, so `done` is called in
        // those cases too.
        ChainSaveResult result{ChainSaveVerdict::dropped, {}};
        try {
            if (self && stages && !self->m_state.isSaving) {
                auto saving = self->saveEdit(std::move(shown), std::move(*stages));
                result = co_await saving;
            }
        } catch (...) {
            AppLogger::warn(QStringLiteral("Saving the approval steps failed: ") + AppLogger::describe(std::current_exception()));
            result = {ChainSaveVerdict::failed, ReleaseApprovalService::kSaveChainFailed};
        }
        const QString verdict = result.verdict == ChainSaveVerdict::saved    ? QStringLiteral("saved")
                                : result.verdict == ChainSaveVerdict::failed ? QStringLiteral("failed")
                                                                             : QStringLiteral("dropped");
        if (done.isCallable())
            done.call({QJSValue(verdict), QJSValue(result.error)});
    }(this, m_state.chain.stages, std::move(stages), done);
}

void ApprovalChainNotifier::startLoad() { launchTeamStep(load(), QStringLiteral("Loading the approval steps")); }

void ApprovalChainNotifier::startAdd(const QVariantMap &stage, const QJSValue &done) {
    // Goes through runSave() with no list instead of returning, so the caller still hears
    // "dropped".
    if (!canAdd())
        return runSave(std::nullopt, done);
    const QList<ApprovalStage> &stages = m_state.chain.stages;
    // Places count from 0, so with three steps the new one gets place 3.
    runSave(ApprovalChainEdits::added(stages, stageFrom(stage, int(stages.size()))), done);
}

void ApprovalChainNotifier::startReplace(int position, const QVariantMap &stage, const QJSValue &done) {
    runSave(ApprovalChainEdits::replaced(m_state.chain.stages, position, stageFrom(stage, position)), done);
}

void ApprovalChainNotifier::startMove(int position, int delta, const QJSValue &done) {
    runSave(ApprovalChainEdits::moved(m_state.chain.stages, position, delta), done);
}

void ApprovalChainNotifier::startRemove(int position, const QJSValue &done) {
    runSave(ApprovalChainEdits::removed(m_state.chain.stages, position), done);
}

QVariantMap ApprovalChainNotifier::stage(int position) const {
    // A read-only step gives the same empty map as a place outside the list.
    if (position < 0 || position >= m_state.chain.stages.size() || m_state.chain.stages[position].isReadOnly())
        return {};
    return stageMap(m_state.chain.stages[position]);
}

// The keys are the ones stageFrom() and StageEditorState::setStage() read. A step without a
// minimum role is given maintainer, so the editor has a role to show.
QVariantMap ApprovalChainNotifier::stageMap(const ApprovalStage &stage) {
    return {{QStringLiteral("name"), stage.name},
            {QStringLiteral("kind"), ReleaseApprovalReplies::kindName(stage.kind)},
            {QStringLiteral("minimumRole"), ProjectRoleText::name(stage.minimumRole.value_or(ProjectRole::maintainer))},
            {QStringLiteral("userIds"), stage.userIds},
            {QStringLiteral("required"), stage.required}};
}

ApprovalStage ApprovalChainNotifier::stageFrom(const QVariantMap &map, int position) {
    // Any text other than "people" counts as a role step. Further down, the default of 1 for
    // `required` serves only a missing key; text that is no number reads as 0.
    const StageKind kind = map.value(QStringLiteral("kind")).toString() == QLatin1String("people") ? StageKind::people : StageKind::role;
    return StageEditorRules::build(position, map.value(QStringLiteral("name")).toString(), kind,
                                   ProjectRoleText::fromName(map.value(QStringLiteral("minimumRole")).toString()),
                                   map.value(QStringLiteral("userIds")).toStringList(), map.value(QStringLiteral("required"), 1).toInt());
}

// Building a notifier starts no load. Until startLoad() is called it reports isLoading with an
// empty chain and `loaded` false.
const ProviderFamily<QString, ApprovalChainNotifier> approvalChainProvider{
    QStringLiteral("approvalChainProvider"), [](ProviderContainer &c, const QString &projectId) {
        return std::make_shared<ApprovalChainNotifier>(projectId, c.get(releaseApprovalServiceProvider));
    }};

} // namespace tovrin
