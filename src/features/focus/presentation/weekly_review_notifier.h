#pragma once

#include "core/enums/shared_enums.h"
#include "core/providers/provider_container.h"
#include "features/focus/domain/review_usecases.h"
#include "features/focus/domain/time_block.h"
#include "core/models/keyed_list_model.h"

#include <QDate>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class FocusService;
class ProjectService;
class TaskService;
class TimeBlockRepository;
namespace db {
class QueryStreamBase;
}

struct WeeklyReviewState {
    // Monday of the shown week.
    QDate weekStart;
    ViewStatus status = ViewStatus::loading;
    std::optional<WeeklyReview> review;
    std::optional<QString> error;
};

// Keeps the review of the chosen week up to date with projects, tasks, blocks and sessions; it
// builds nothing until all four have delivered once. QML reads it as the singleton
// `WeeklyReviewNotifier`.
class WeeklyReviewNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    // Nothing could be read for the review: the screen offers to read it again.
    Q_PROPERTY(bool readFailed READ readFailed NOTIFY stateChanged)
    Q_PROPERTY(QString weekLabel READ weekLabel NOTIFY stateChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY stateChanged)
    Q_PROPERTY(QString onSchedule READ onSchedule NOTIFY stateChanged)
    Q_PROPERTY(QString finished READ finished NOTIFY stateChanged)
    // "13%", or empty without a plan.
    Q_PROPERTY(QString actualOfPlan READ actualOfPlan NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // projectId, name, key, projectColor, trackedLine, alignedLine.
    Q_PROPERTY(tovrin::KeyedListModel *rows READ rowsModel CONSTANT)
public:
    using Clock = std::function<QDateTime()>;

    WeeklyReviewNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TaskService> tasks,
                         std::shared_ptr<TimeBlockRepository> blocks, std::shared_ptr<FocusService> focus,
                         Clock clock = {}, QObject *parent = nullptr);
    ~WeeklyReviewNotifier() override;

    static WeeklyReviewNotifier *create(QQmlEngine *engine, QJSEngine *);

    const WeeklyReviewState &state() const { return m_state; }

    Q_INVOKABLE void thisWeek();
    Q_INVOKABLE void previousWeek();
    Q_INVOKABLE void nextWeek();
    Q_INVOKABLE void clearError();
    // After the review's sources could not be read: reads them all again.
    Q_INVOKABLE void retry();

    bool loading() const { return !readFailed() && (m_state.status == ViewStatus::loading || !m_state.review); }
    bool readFailed() const { return m_state.status == ViewStatus::error && !m_state.review; }
    QString weekLabel() const { return ReviewUsecases::weekLabel(m_state.weekStart); }
    QString summary() const;
    QString onSchedule() const;
    QString finished() const;
    QString actualOfPlan() const;
    QString error() const { return m_state.error.value_or(QString()); }
    KeyedListModel *rowsModel() { return &m_rows; }

signals:
    void stateChanged();

private:
    struct Sources;

    void setState(WeeklyReviewState state);
    void showWeek(const QDate &date);
    void rebuild();
    void fail(const QString &message);
    void watchSources();

    Clock m_clock;
    std::unique_ptr<Sources> m_sources;
    WeeklyReviewState m_state;
    KeyedListModel m_rows;
};

extern const Provider<WeeklyReviewNotifier> weeklyReviewNotifierProvider;

} // namespace tovrin
