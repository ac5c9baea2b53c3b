#pragma once

#include "core/providers/provider_container.h"
#include "features/projects/project_write_block.h"
#include "features/scopes/domain/scope_service.h"
#include "features/scopes/domain/scope_view_preferences_service.h"
#include "features/tasks/domain/task_service.h"
#include "core/models/keyed_list_model.h"
#include "core/widgets/load_state.h"
#include "scopes_state.h"

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovrin {

// The state holder of one project's roadmap: follows its scopes, phases, versions and tasks,
// remembers which scopes the roadmap shows expanded, and runs every roadmap and version change.
// Each change first asks the project's write block; reorders also ask the phase-order rule.
//
// C++ callers use the coroutines and read state(). QML reads the properties and models and calls
// the request…/plain invokables; their refusals come back through the optional `done` callback
// (a string, empty when none) or, for operations that answer nothing, in `error` — never both,
// so a refusal is shown once.
class ScopesNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container (ScopesNotifiers.of)")
    Q_PROPERTY(QString projectId READ projectId CONSTANT)
    Q_PROPERTY(bool ready READ ready NOTIFY stateChanged)
    // The roadmap's reads: scopes, phases, versions and tasks (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY stateChanged)
    Q_PROPERTY(QString reorderMode READ reorderModeName NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // Scopes in roadmap order; each row's `phases` is that scope's phase list.
    Q_PROPERTY(tovrin::KeyedListModel *scopes READ scopeModel CONSTANT)
    // Versions as the project stores them (by sort order).
    Q_PROPERTY(tovrin::KeyedListModel *versions READ versionModel CONSTANT)
    // The versions an editor offers, newest first: {versionId, label} as each row's modelData.
    Q_PROPERTY(tovrin::KeyedListModel *versionChoices READ versionChoiceModel CONSTANT)
public:
    struct Services {
        std::shared_ptr<ScopeService> scopes;
        std::shared_ptr<TaskService> tasks;
        std::shared_ptr<ScopeViewPreferencesService> preferences;
        std::shared_ptr<ProjectWriteBlock> writeBlock;
    };

    static inline const QString kSaveFailed = QStringLiteral("The change could not be saved.");
    static inline const QString kScopeGone = QStringLiteral("That scope no longer exists");
    static inline const QString kReorderFailed = QStringLiteral("The new order could not be saved.");

    ScopesNotifier(QString projectId, Services services, QObject *parent = nullptr);
    ~ScopesNotifier() override;

    const QString &projectId() const { return m_projectId; }
    const ScopesState &state() const { return m_state; }
    bool disposed() const { return m_disposed; }
    // Cancels the subscriptions; later failures of pending work are ignored.
    void dispose();

    QCoro::Task<void> addScope(QString name);
    // No default version given clears the scope's default.
    QCoro::Task<void> saveScope(ProjectScope scope, QString name, std::optional<QString> defaultVersionId);
    QCoro::Task<void> deleteScope(QString scopeId);
    // Expands a collapsed scope first. A blank name is allowed: the service numbers the phase.
    QCoro::Task<void> addPhase(QString scopeId, std::optional<QDateTime> deadline, QString name,
                               std::optional<QString> versionId);
    QCoro::Task<void> savePhase(ScopePhase phase, bool clearDeadline, std::optional<QDateTime> deadline, QString name,
                                std::optional<QString> versionId);
    QCoro::Task<std::optional<QString>> deletePhase(QString phaseId);
    QCoro::Task<PhaseDeletion> describePhaseDeletion(QString phaseId);
    // Without a chosen version the phase keeps its own.
    QCoro::Task<std::optional<QString>> finishPhase(ScopePhase phase, std::optional<QString> versionId);
    QCoro::Task<void> reopenPhase(QString phaseId);
    // A reorder that passes shows at once and is then stored; the stored order comes back by the
    // streams. A write that fails puts the stored order back and lands in `error`.
    std::optional<QString> reorderPhases(const QString &scopeId, int oldIndex, int newIndex);
    std::optional<QString> reorderScopes(int oldIndex, int newIndex);
    QCoro::Task<std::optional<QString>> addVersion(QString name, std::optional<qint64> buildNumber);
    QCoro::Task<std::optional<QString>> saveVersion(ProjectVersion version, std::optional<qint64> buildNumber,
                                                    QString name, std::optional<QDateTime> targetDate);
    QCoro::Task<std::optional<QString>> deleteVersion(QString versionId);
    VersionUsage versionUsage(const QString &versionId) const { return m_state.versionUsage(versionId); }

    Q_INVOKABLE void startScopeReordering();
    Q_INVOKABLE void startPhaseReordering();
    Q_INVOKABLE void finishReordering();
    // Stores the new expansion without waiting; a failed write lands in `error`.
    Q_INVOKABLE void toggleScopeExpanded(const QString &scopeId);
    // After a screen has shown the error.
    Q_INVOKABLE void clearError();

    // QML's entries. Records are named by id and read from the current state; empty texts and
    // invalid dates mean "none"; a null build number means none.
    // done(failure) answers once stored ("") or why not, so a sheet keeps the typed name on a failure.
    Q_INVOKABLE void requestAddScope(const QString &name, const QJSValue &done = {});
    // The editors' saves: the values the sheet opened with, then the chosen ones; only what
    // differs from the opened values is written. done(failure) answers once stored ("") or why not.
    Q_INVOKABLE void requestSaveScope(const QString &scopeId, const QString &openedName,
                                      const QString &openedVersionId, const QString &name,
                                      const QString &defaultVersionId, const QJSValue &done = {});
    Q_INVOKABLE void requestDeleteScope(const QString &scopeId);
    Q_INVOKABLE void requestAddPhase(const QString &scopeId, const QDateTime &deadline, const QString &name,
                                     const QString &versionId, const QJSValue &done = {});
    Q_INVOKABLE void requestSavePhase(const QString &phaseId, const QString &openedName,
                                      const QString &openedVersionId, const QDateTime &openedDeadline,
                                      const QString &name, const QString &versionId, const QDateTime &deadline,
                                      const QJSValue &done = {});
    // done(refusal, summary): what deleting the phase would do, or why it may not go.
    Q_INVOKABLE void requestDescribePhaseDeletion(const QString &phaseId, const QJSValue &done);
    Q_INVOKABLE void requestDeletePhase(const QString &phaseId, const QJSValue &done = {});
    Q_INVOKABLE void requestFinishPhase(const QString &phaseId, const QString &versionId, const QJSValue &done = {});
    Q_INVOKABLE void requestReopenPhase(const QString &phaseId);
    Q_INVOKABLE QString requestReorderPhases(const QString &scopeId, int oldIndex, int newIndex);
    Q_INVOKABLE QString requestReorderScopes(int oldIndex, int newIndex);
    Q_INVOKABLE void requestAddVersion(const QString &name, const QVariant &buildNumber, const QJSValue &done = {});
    Q_INVOKABLE void requestDeleteVersion(const QString &versionId, const QJSValue &done = {});
    // {phases, released, scopes}.
    Q_INVOKABLE QVariantMap versionUsageOf(const QString &versionId) const;

    bool ready() const { return m_state.status == ViewStatus::ready; }
    int loadState() const { return m_load.value(); }
    // What the versions page reads: versions, and the scopes and phases that ship in them.
    LoadState::Value versionsLoadState() const { return m_versionsLoad.value(); }
    // Reads every source again.
    Q_INVOKABLE void retry();
    // The versions have been read at least once.
    bool versionsKnown() const { return m_versionsStream && m_versionsStream->hasValue(); }
    QString reorderModeName() const;
    QString errorText() const { return m_state.error.value_or(QString()); }
    KeyedListModel *scopeModel() { return &m_scopeModel; }
    KeyedListModel *versionModel() { return &m_versionModel; }
    KeyedListModel *versionChoiceModel() { return &m_versionChoiceModel; }
    // The phase list of a scope, kept for the scope's life (null for an unknown scope).
    KeyedListModel *phaseModel(const QString &scopeId) const { return m_phaseModels.value(scopeId); }

signals:
    // Every new state, whatever changed.
    void stateChanged();

private:
    void setState(ScopesState next);
    void setError(const QString &text);
    std::optional<QString> blockToast() const;
    // For operations without a result: the block's toast goes into `error`.
    bool blockedIntoError();
    void refreshModels();
    void watchAll();
    void storeReorder(QCoro::Task<void> write);
    template <class Work> void launch(const QString &what, Work work);
    template <class Work> void answerWhenStored(const QString &what, const QJSValue &done, Work work);

    QString m_projectId;
    Services m_services;
    ScopesState m_state;
    bool m_disposed = false;
    std::shared_ptr<db::QueryStream<QList<ProjectScope>>> m_scopesStream;
    std::shared_ptr<db::QueryStream<QList<ScopePhase>>> m_phasesStream;
    std::shared_ptr<db::QueryStream<QList<ProjectVersion>>> m_versionsStream;
    std::shared_ptr<db::QueryStream<QList<Task>>> m_tasksStream;
    StreamsLoad m_load;
    StreamsLoad m_versionsLoad;
    KeyedListModel m_scopeModel;
    KeyedListModel m_versionModel;
    KeyedListModel m_versionChoiceModel{{"modelData"}};
    QHash<QString, KeyedListModel *> m_phaseModels;
};

// One roadmap state holder per project id, built on its first read and kept while the container lives.
extern const ProviderFamily<QString, ScopesNotifier> scopesNotifierProvider;

// QML's way to the roadmap state holders of the state container its engine was given.
class ScopesNotifiers : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ScopesNotifiers(QQmlEngine *engine) : m_engine(engine) {}
    static ScopesNotifiers *create(QQmlEngine *engine, QJSEngine *) { return new ScopesNotifiers(engine); }

    // The project's state holder; null (with a warning) for an empty id or without a container.
    Q_INVOKABLE tovrin::ScopesNotifier *of(const QString &projectId) const;

private:
    QPointer<QQmlEngine> m_engine;
};

} // namespace tovrin
