#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/teams/domain/release_approval_service.h"

#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

struct ApprovalChainState {
    bool isLoading = true;
    bool isSaving = false;
    ApprovalChain chain;
    // The sentence of the last failed load.
    std::optional<QString> message;
    // A chain was read at least once (from a load or a save's reply); until then an empty chain
    // only means nothing is known.
    bool loaded = false;
    bool operator==(const ApprovalChainState &) const = default;
};

// How a save of the steps ended. A save asked for while another runs is dropped: it sends
// nothing and the page says nothing about it.
enum class ChainSaveVerdict { saved, failed, dropped };
struct ChainSaveResult {
    ChainSaveVerdict verdict = ChainSaveVerdict::saved;
    QString error;
};

// One project's approval steps, shared by the steps page and the version's approval section;
// kept for the run. Every change sends the whole new list, then reads the chain again.
class ApprovalChainNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)
    Q_PROPERTY(bool canConfigure READ canConfigure NOTIFY stateChanged)
    // Configurable and fewer than the most steps a chain may have.
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY stateChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY stateChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    Q_PROPERTY(QString overlapNote READ overlapNote NOTIFY stateChanged)
    // Roles: position, stageName, stageDescription, stageIsFirst, stageIsLast, stageOpens.
    Q_PROPERTY(tovrin::KeyedListModel *stages READ stages CONSTANT)
public:
    ApprovalChainNotifier(QString projectId, std::shared_ptr<ReleaseApprovalService> service, QObject *parent = nullptr);

    const ApprovalChainState &state() const { return m_state; }
    QCoro::Task<> load();
    QCoro::Task<ChainSaveResult> save(QList<ApprovalStage> stages);
    // An edit made on the steps `shown`: the chain is read again first, and the edit goes out only
    // when the steps are still those, so a change from another device is never overwritten.
    QCoro::Task<ChainSaveResult> saveEdit(QList<ApprovalStage> shown, QList<ApprovalStage> edited);
    static inline const QString kChangedMeanwhile =
        QStringLiteral("The steps were changed meanwhile and are shown as they are now. Make your change again.");

    Q_INVOKABLE void startLoad();
    // Each edit runs a save; `done` is called with "saved", "failed" or "dropped" and the failure's
    // sentence. An edit that changes nothing calls `done` with "dropped".
    Q_INVOKABLE void startAdd(const QVariantMap &stage, const QJSValue &done);
    Q_INVOKABLE void startReplace(int position, const QVariantMap &stage, const QJSValue &done);
    Q_INVOKABLE void startMove(int position, int delta, const QJSValue &done);
    Q_INVOKABLE void startRemove(int position, const QJSValue &done);
    // The step at the place as the editor opens with it: name, kind, minimumRole, userIds, required;
    // empty for none.
    Q_INVOKABLE QVariantMap stage(int position) const;

    static QVariantMap stageMap(const ApprovalStage &stage);
    // The server's description, or the one made from the step when the server gave none.
    static QString shownDescription(const ApprovalStage &stage);
    static ApprovalStage stageFrom(const QVariantMap &map, int position);

    bool isLoading() const { return m_state.isLoading; }
    bool isSaving() const { return m_state.isSaving; }
    QString message() const { return m_state.message.value_or(QString()); }
    // Edits work on the steps as shown, so they wait until a chain was read.
    bool canConfigure() const { return m_state.loaded && m_state.chain.canConfigure; }
    bool canAdd() const;
    bool isEmpty() const { return m_state.chain.isEmpty(); }
    bool loaded() const { return m_state.loaded; }
    QString overlapNote() const;
    KeyedListModel *stages() const { return m_rows; }

signals:
    void stateChanged();

private:
    void setState(ApprovalChainState state);
    // Marks a save as running; false when one already runs.
    bool startSaving();
    void runSave(std::optional<QList<ApprovalStage>> stages, const QJSValue &done);

    QString m_projectId;
    std::shared_ptr<ReleaseApprovalService> m_service;
    ApprovalChainState m_state;
    KeyedListModel *m_rows;
    // Loads overlap; only the newest one writes what it read.
    quint64 m_loadGeneration = 0;
};

extern const ProviderFamily<QString, ApprovalChainNotifier> approvalChainProvider;

} // namespace tovrin
