#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/focus/domain/planner_usecases.h"
#include "core/models/keyed_list_model.h"
#include "features/planner/domain/planner_service.h"
#include "features/planner/reminders/reminder_sync_notifier.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class BlockEditor;

// The planner tab's state: the shown week, the selected day, the blocks and their occurrences.
class PlannerNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The blocks: "loading", "empty", "ready" or "error".
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    // The projects the block editor offers (a LoadState value), apart from the blocks: either
    // can fail while the other is read.
    Q_PROPERTY(int projectsLoad READ projectsLoad NOTIFY stateChanged)
    Q_PROPERTY(QString monthLabel READ monthLabel NOTIFY stateChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY stateChanged)
    Q_PROPERTY(int plannedMinutes READ plannedMinutes NOTIFY stateChanged)
    Q_PROPERTY(QString selectedDay READ selectedDayText NOTIFY stateChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(tovrin::KeyedListModel *days READ daysModel CONSTANT)
    Q_PROPERTY(tovrin::KeyedListModel *occurrences READ occurrencesModel CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    PlannerNotifier(std::shared_ptr<PlannerService> planner, std::shared_ptr<ProjectService> projects,
                    std::shared_ptr<ReminderSyncNotifier> reminders, Clock clock = {}, QObject *parent = nullptr);

    static PlannerNotifier *create(QQmlEngine *engine, QJSEngine *);

    Q_INVOKABLE void showWeekOf(const QDate &date);
    Q_INVOKABLE void nextWeek();
    Q_INVOKABLE void previousWeek();
    Q_INVOKABLE void today();
    Q_INVOKABLE void selectDay(const QDate &date);
    Q_INVOKABLE void deleteBlock(const QString &blockId);
    Q_INVOKABLE void clearError();
    // After the blocks could not be read: reads them again.
    Q_INVOKABLE void retry();
    // The editor for a new block on `date`, or for the block with that id; owned by the caller.
    Q_INVOKABLE tovrin::BlockEditor *openEditor(const QDate &date, const QString &blockId = QString());

    QCoro::Task<bool> addBlock(QString projectId, QSet<int> weekdays, qint64 startMinute, qint64 endMinute,
                               QDate startDate, std::optional<QDate> endDate);
    // `opened` is the block as the editor opened it: only what differs from it is written.
    QCoro::Task<bool> editBlock(TimeBlock opened, QSet<int> weekdays, qint64 startMinute, qint64 endMinute,
                                QDate startDate, std::optional<QDate> endDate);

    QDate weekStart() const { return m_weekStart; }
    QDate selectedDay() const { return m_selectedDay; }
    const QList<TimeBlock> &blocks() const { return m_blocks; }
    const QList<BlockOccurrence> &occurrences() const { return m_occurrences; }
    const QList<Project> &projects() const { return m_projects; }
    const std::shared_ptr<ReminderSyncNotifier> &reminderSync() const { return m_reminders; }

    QString status() const { return m_status; }
    int projectsLoad() const;
    QString monthLabel() const;
    QString subtitle() const;
    int plannedMinutes() const;
    QString selectedDayText() const { return m_selectedDay.toString(Qt::ISODate); }
    QString emptyMessage() const;
    QString error() const { return m_error.value_or(QString()); }
    KeyedListModel *daysModel() { return &m_days; }
    KeyedListModel *occurrencesModel() { return &m_dayOccurrences; }
    // A message waiting to be shown once.
    void setError(const QString &message);
    // Works out "today" and the "past" marks again whenever the ticker's minute turns, so a
    // screen left open across the end of a block or midnight does not go stale.
    void follow(WallClockTicker &ticker);

signals:
    void stateChanged();

private:
    void rebuild();
    void watchBlocks();
    void watchProjects();
    // The week of the date, with the date selected.
    void showDate(const QDate &date);

    std::shared_ptr<PlannerService> m_planner;
    std::shared_ptr<ProjectService> m_projectService;
    std::shared_ptr<ReminderSyncNotifier> m_reminders;
    Clock m_clock;
    QDate m_weekStart;
    QDate m_selectedDay;
    QString m_status = QStringLiteral("loading");
    bool m_projectsFailed = false;
    bool m_projectsRead = false;
    QList<TimeBlock> m_blocks;
    QList<BlockOccurrence> m_occurrences;
    QList<Project> m_projects;
    std::optional<QString> m_error;
    KeyedListModel m_days;
    KeyedListModel m_dayOccurrences;
    SessionStream<QList<TimeBlock>> m_blockStream;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projectStream;
};

// Made when the planner tab is first shown and kept for the rest of the run.
extern const Provider<PlannerNotifier> plannerNotifierProvider;

} // namespace tovrin
