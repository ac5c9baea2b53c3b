#pragma once

#include "core/widgets/load_state.h"
#include "features/projects/project_write_block.h"
#include "features/tasks/domain/actor_name_source.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/domain/roadmap_phase_source.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/domain/task_view_preferences_service.h"
#include "features/tasks/presentation/task_row_model.h"
#include "features/tasks/presentation/task_tree_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

namespace tovrin {

// How a reminder change ended.
enum class ReminderOutcome { refused, saved, savedWithoutNotifications };

// Asks for notification permission and rebuilds the scheduled reminders; yields whether
// notifications may be shown.
using ReminderPermissionRequest = std::function<QCoro::Task<bool>()>;

// The state of one project's task tree for the project page and the sheets that work on its
// tasks. It follows the project's tasks, task tags and tag links, keeps the view on top of
// them (filters, collapsed tasks, the composer, the drag, the leaving rows, the scroll offset)
// and sends every change through the task service after asking the project's write block.
// Operations return at once; refusals and failures land in `error` as a sentence, never as an
// exception. Lives as long as the state container.
class TaskTreeNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
    // The tasks could not be read: the list offers to read them again. Tags or tag links that
    // could not be read are told by the tag bar, over the rows and counts that were read.
    Q_PROPERTY(bool readFailed READ readFailed NOTIFY stateChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY stateChanged)
    Q_PROPERTY(int doneCount READ doneCount NOTIFY stateChanged)
    Q_PROPERTY(bool showDone READ showDone NOTIFY stateChanged)
    Q_PROPERTY(QString composingUnderId READ composingUnderId NOTIFY stateChanged)
    Q_PROPERTY(QString composingUnderKey READ composingUnderKey NOTIFY stateChanged)
    Q_PROPERTY(QString composingUnderTitle READ composingUnderTitle NOTIFY stateChanged)
    Q_PROPERTY(int composingUnderDepth READ composingUnderDepth NOTIFY stateChanged)
    Q_PROPERTY(QString draggingTaskId READ draggingTaskId NOTIFY stateChanged)
    Q_PROPERTY(bool draggingHasParent READ draggingHasParent NOTIFY stateChanged)
    Q_PROPERTY(QString scrollTargetTaskId READ scrollTargetTaskId NOTIFY stateChanged)
    Q_PROPERTY(double savedScrollOffset READ savedScrollOffset NOTIFY stateChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY stateChanged)
    // {id, label, selected} per phase the composer offers, as each row's modelData.
    Q_PROPERTY(tovrin::KeyedListModel *composerPhases READ composerPhaseModel CONSTANT)
    // "Adds to …" while the list is filtered to a known phase; else empty.
    Q_PROPERTY(QString composerPhaseNote READ composerPhaseNote NOTIFY stateChanged)
    // {id, name, color, selected} per task tag.
    Q_PROPERTY(tovrin::KeyedListModel *composerTags READ composerTagModel CONSTANT)
    Q_PROPERTY(bool writable READ writable NOTIFY writableChanged)
    Q_PROPERTY(tovrin::TaskRowModel *rows READ rows CONSTANT)
    // Operations still waiting on the task service.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int kMaxDepth = 5;
    static inline const QString kFailed = QStringLiteral("That change could not be saved. Please try again.");
    static inline const QString kTaskGone = QStringLiteral("That task is no longer here.");
    static inline const QString kProjectGone = QStringLiteral("That project is no longer here.");
    static inline const QString kTooDeep = QStringLiteral("That is as deep as tasks can nest (5 levels).");

    struct Dependencies {
        std::shared_ptr<TaskService> tasks;
        std::shared_ptr<TaskViewPreferencesService> preferences;
        std::shared_ptr<ProjectWriteBlock> writeBlock;
        std::shared_ptr<ActorNameSource> actor;
        std::shared_ptr<RoadmapPhaseSource> phases;
        // None: reminders are saved without asking (tests that do not look at them).
        ReminderPermissionRequest reminderPermission{};
    };

    TaskTreeNotifier(QString projectId, Dependencies dependencies, QObject *parent = nullptr);
    ~TaskTreeNotifier() override;

    const QString &projectId() const { return m_projectId; }
    const TaskTreeState &state() const { return m_state; }
    TaskRowModel *rows() { return &m_rows; }
    KeyedListModel *composerPhaseModel() { return &m_composerPhases; }
    KeyedListModel *composerTagModel() { return &m_composerTags; }
    // A tag for QML chips: {id, name, color, selected}.
    static QVariantMap tagItem(const TaskTag &tag, bool selected);
    // The rows the list shows for a state: its visible tasks, in order.
    static QList<TaskRowData> rowsOf(const TaskTreeState &state);

    // The roadmap's phases in order, finished ones included, as the roadmap holds them now.
    QList<PhaseRef> phases() const { return m_phases; }
    // The phases not finished: those a task can still be put in.
    QList<PhaseRef> selectablePhases() const;
    QList<PhaseRef> composerPhases() const;
    const std::optional<WriteBlock> &writeBlock() const { return m_writeBlock->value(); }

    // Changes of data.
    Q_INVOKABLE void addTask(const QString &title, const QString &parentId = {});
    Q_INVOKABLE void toggleDone(const QString &taskId);
    Q_INVOKABLE void nestUnder(const QString &taskId, const QString &newParentId);
    Q_INVOKABLE void moveToRoot(const QString &taskId);
    Q_INVOKABLE void rename(const QString &taskId, const QString &title);
    void setNotes(const QString &taskId, const std::optional<QString> &notes);
    Q_INVOKABLE void deleteTask(const QString &taskId);
    // Never raises: a failure lands in `error` and reports a refusal.
    QCoro::Task<ReminderOutcome> setReminder(QString taskId, std::optional<QDateTime> remindAt);
    // The refusal, when the phase-order rule refuses it.
    std::optional<QString> assignToPhase(const QString &taskId, const std::optional<QString> &phaseId);
    Q_INVOKABLE void toggleTaskTag(const QString &taskId, const QString &tagId);
    QCoro::Task<std::optional<TaskTag>> createTag(QString name);
    QCoro::Task<bool> renameTag(TaskTag tag, QString name);
    Q_INVOKABLE void deleteTag(const QString &tagId);
    Q_INVOKABLE void reorderTags(int oldIndex, int newIndex);

    // The view only.
    Q_INVOKABLE void finishLeaving(const QString &taskId);
    Q_INVOKABLE void toggleExpanded(const QString &taskId);
    Q_INVOKABLE void toggleComposerUnder(const QString &taskId);
    Q_INVOKABLE void composeUnder();
    Q_INVOKABLE void toggleComposerPhase(const QString &phaseId);
    Q_INVOKABLE void toggleComposerTag(const QString &tagId);
    Q_INVOKABLE void clearComposerTags();
    Q_INVOKABLE void toggleTagFilter(const QString &tagId);
    Q_INVOKABLE void clearTagFilter();
    Q_INVOKABLE void toggleShowDone();
    void setPhaseFilter(const std::optional<QString> &phaseId);
    Q_INVOKABLE void toggleUnfiledFilter();
    Q_INVOKABLE void beginDragging(const QString &taskId);
    Q_INVOKABLE void endDragging();
    Q_INVOKABLE void rememberScrollOffset(double offset);
    Q_INVOKABLE void clearScrollTarget(const QString &taskId);
    Q_INVOKABLE void clearError();
    // After the tasks, their tags or their tag links could not be read: reads them again.
    Q_INVOKABLE void retry();
    // The time the reminder chips are read against (the page moves it on).
    void setNow(const QDateTime &now);
    // Whether the task is in the tree (not deleted meanwhile).
    Q_INVOKABLE bool contains(const QString &taskId) const { return m_state.taskById(taskId).has_value(); }

    bool loaded() const { return m_state.status != ViewStatus::loading; }
    bool readFailed() const { return m_tasksLoad.value() == LoadState::Failed; }
    // The project's tags with their links, and its phases, each on its own.
    LoadState::Value tagsLoad() const { return m_tagsLoad.value(); }
    LoadState::Value tasksLoad() const { return m_tasksLoad.value(); }
    LoadState::Value phasesLoad() const { return m_phasesLoad.value(); }
    // Reads the phases again after a failure.
    void retryPhases();
    int openCount() const { return int(m_state.openCount()); }
    int doneCount() const { return int(m_state.doneCount()); }
    bool showDone() const { return m_state.showDone; }
    QString composingUnderId() const { return m_state.composingUnder.value_or(QString()); }
    QString composingUnderKey() const;
    QString composingUnderTitle() const;
    int composingUnderDepth() const;
    QString draggingTaskId() const { return m_state.draggingTaskId.value_or(QString()); }
    bool draggingHasParent() const;
    QString scrollTargetTaskId() const { return m_state.scrollTargetTaskId.value_or(QString()); }
    double savedScrollOffset() const { return m_state.savedScrollOffset; }
    QString errorText() const { return m_state.error.value_or(QString()); }
    QVariantList composerPhaseItems() const;
    QString composerPhaseNote() const;
    QVariantList composerTagItems() const;
    bool writable() const { return !m_writeBlock->blocked(); }
    // Also until the roadmap's phases first arrive, so a settled tree knows its phases.
    bool busy() const { return m_pending > 0 || !m_phasesArrived; }

signals:
    void stateChanged();
    void writableChanged();
    void busyChanged();

private:
    void setState(TaskTreeState next, bool rowsChanged = true);
    void watchTasks();
    void watchPhases();
    void watchTagsAndLinks();
    void setError(const QString &sentence);
    // True (and the block's sentence in `error`) when the project is view-only.
    bool refusedByWriteBlock();
    void refreshRows();
    void savePreferences();
    void dropIllegalComposerPhase(TaskTreeState &state) const;
    void followDeletedComposerParent(TaskTreeState &next) const;
    // Runs a service call to its end: refusals and failures become `error`, never escape.
    void launch(QCoro::Task<> work, QString what);
    QCoro::Task<> track(QCoro::Task<> work, QString what);

    QCoro::Task<> addTaskWork(QString title, std::optional<QString> parentId);
    QCoro::Task<> nestUnderWork(QString taskId, QString newParentId);
    QCoro::Task<> createStarterTags();
    // Sends the queued done toggles to the service one after another.
    QCoro::Task<> runToggles();
    // A delivered task list in display order; reuses the last order when only fields that do
    // not place a task changed.
    QList<Task> displayOrder(const QList<Task> &delivered);

    QString m_projectId;
    Dependencies m_deps;
    std::shared_ptr<ProjectWriteBlock> m_writeBlock;
    TaskTreeState m_state;
    TaskRowModel m_rows;
    // One item ({id, label, selected} or the tag's) per row, keyed by id.
    KeyedListModel m_composerPhases{{"modelData"}};
    KeyedListModel m_composerTags{{"modelData"}};
    QList<PhaseRef> m_phases;
    TaskStream<QList<Task>> m_taskStream;
    TaskStream<QList<TaskTag>> m_tagStream;
    TaskStream<TaskTagLinks> m_linkStream;
    TaskStream<QList<PhaseRef>> m_phaseStream;
    StreamsLoad m_load;
    StreamsLoad m_tagsLoad;
    StreamsLoad m_tasksLoad;
    StreamsLoad m_phasesLoad;
    bool m_phasesArrived = false;
    bool m_starterTagsRequested = false;
    // Tag links asked for (task id to tag id to linked) that the link stream does not show yet.
    QHash<QString, QHash<QString, bool>> m_tagIntents;
    int m_pending = 0;
    // Done toggles waiting for the service, each with its closer's name, and the done state each
    // toggled task will have once they are through.
    std::deque<std::pair<QString, std::optional<QString>>> m_toggles;
    bool m_toggling = false;
    QHash<QString, bool> m_doneAfterToggles;
    // The last delivered list and where each of its tasks sits in display order.
    QList<Task> m_delivered;
    QHash<QString, qsizetype> m_displayAt;
};

} // namespace tovrin
