#pragma once

#include "core/providers/provider_container.h"
#include "scopes_notifier.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovrin {



// What "now" is for the roadmap screens' date rules (overdue marks, the deadline picker's range).
struct RoadmapClock {
    std::function<QDateTime()> now;
};
extern const Provider<RoadmapClock> roadmapClockProvider;

// The texts and date rules the roadmap screens show, computed here so the screens hold no rules.
class RoadmapFormat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Today's local date; changes at midnight, so bindings of the date rules that read it (as
    // the overdue mark does) are worked out again while a screen stays open.
    Q_PROPERTY(QDate today READ today NOTIFY todayChanged)
public:
    explicit RoadmapFormat(QQmlEngine *engine) : m_engine(engine) {}
    static RoadmapFormat *create(QQmlEngine *engine, QJSEngine *) { return new RoadmapFormat(engine); }

    QDate today() const;

    // "Tue, Mar 5"; empty for an invalid date.
    Q_INVOKABLE static QString mediumDate(const QDateTime &date);
    // A deadline whose calendar date is before today, on a phase that is not finished.
    Q_INVOKABLE bool isOverdue(const QDateTime &deadline, const QString &status) const;
    // "Due Tue, Mar 5" or "Overdue Tue, Mar 5".
    Q_INVOKABLE QString deadlineLabel(const QDateTime &deadline, const QString &status) const;
    Q_INVOKABLE static QString nextPhaseName(int phaseCount);
    Q_INVOKABLE static QString finishSummary(int done, int total);
    Q_INVOKABLE static QString scopeSummary(int phaseCount, int done, int total);
    // {first, last, today}: January 1 of last year to January 1 ten years ahead, local midnight.
    Q_INVOKABLE QVariantMap deadlineRange() const;
    // What the finish flow needs of a phase as the state has it now: {phaseId, name, done, total,
    // shipsInVersionId}; empty when the phase has gone.
    Q_INVOKABLE static QVariantMap phaseForFinishing(tovrin::ScopesNotifier *notifier, const QString &phaseId);

signals:
    void todayChanged();

private:
    QDateTime now() const;
    void followTicker() const;

    QPointer<QQmlEngine> m_engine;
    mutable bool m_following = false;
};

} // namespace tovrin
