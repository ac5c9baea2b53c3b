/*
 * Holds a project's timeline as a single state value and exposes it to QML. The loading, empty and
 * error properties are computed from that value and share one change signal, while the event list
 * is a model object that stays the same and only has its rows replaced. Data comes in through a
 * struct of functions, so the class depends on no particular service.
 */
#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/teams/activity/activity_usecases.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovrin {

struct ActivityState {
    // True before any load has run, so a new notifier reports loading and not an empty timeline.
    bool loading = true;
    QList<ActivityEvent> events;
    // A load that failed: shown with "Try again" instead of a spinner that never ends.
    std::optional<QString> error;
    // setState relies on this comparison to skip updates that change nothing, so a new field takes
    // part in it automatically.
    bool operator==(const ActivityState &) const = default;
};

// The timeline of one project, rebuilt at each opening of its page or sheet.
class ActivityNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // Roles: kind ("taskClosed", ...), eventTitle, eventSubtitle.
    Q_PROPERTY(tovrin::KeyedListModel *events READ events CONSTANT)
public:
    static inline const QString kLoadFailed = QStringLiteral("Could not read this project’s activity.");

    struct Dependencies {
        std::function<QCoro::Task<QList<Task>>(QString projectId)> tasks;
        std::function<QCoro::Task<QList<ScopePhase>>(QString projectId)> phases;
        std::function<QCoro::Task<QList<ProjectVersion>>(QString projectId)> versions;
        std::function<QCoro::Task<QList<CommitLink>>()> links;
        // The clock for the relative day in each subtitle. It has a default, so the provider
        // leaves it alone; a caller can set a fixed time instead.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    ActivityNotifier(QString projectId, Dependencies deps, QObject *parent = nullptr);

    const ActivityState &state() const { return m_state; }
    QCoro::Task<> load();
    Q_INVOKABLE void startLoad();

    bool loading() const { return m_state.loading; }
    // Having no events is not enough: while loading or after an error this stays false, so the
    // three situations can be told apart.
    bool empty() const { return !m_state.loading && !m_state.error && m_state.events.isEmpty(); }
    QString error() const { return m_state.error.value_or(QString()); }
    KeyedListModel *events() const { return m_rows; }

signals:
    void stateChanged();

private:
    void setState(ActivityState state);

    QString m_projectId;
    Dependencies m_deps;
    ActivityState m_state;
    // Created once in the constructor and never replaced, which is what allows the events property
    // to be CONSTANT.
    KeyedListModel *m_rows;
    quint64 m_generation = 0;
};

extern const ProviderFamily<QString, ActivityNotifier> activityProvider;

} // namespace tovrin
