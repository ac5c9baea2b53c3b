#pragma once

#include "core/models/keyed_list_model.h"
#include "features/focus/domain/time_block.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tovrin {

class PlannerNotifier;

// The block editor's state while its sheet is open: a new block from a date, or an edited one.
class BlockEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by PlannerNotifier.openEditor")
    Q_PROPERTY(bool editing READ editing CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString primaryText READ primaryText CONSTANT)
    // One row per project, keyed by id: `modelData` {id, text}, `projectId` and `displayName`
    // ("Name · KEY"), for chips and for a drop-down's text and value roles alike.
    Q_PROPERTY(tovrin::KeyedListModel *projects READ projectModel CONSTANT)
    Q_PROPERTY(QString projectId READ projectId NOTIFY changed)
    Q_PROPERTY(bool repeatsWeekly READ repeatsWeekly NOTIFY changed)
    Q_PROPERTY(QVariantList weekdays READ weekdayFlags NOTIFY changed)
    Q_PROPERTY(QDate date READ date NOTIFY changed)
    Q_PROPERTY(QDate repeatStart READ repeatStart NOTIFY changed)
    Q_PROPERTY(bool hasRepeatEnd READ hasRepeatEnd NOTIFY changed)
    Q_PROPERTY(QDate repeatEndDate READ repeatEndDate NOTIFY changed)
    Q_PROPERTY(QString repeatEndText READ repeatEndText NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(int startMinute READ startMinute NOTIFY changed)
    Q_PROPERTY(int endMinute READ endMinute NOTIFY changed)
    Q_PROPERTY(QString startText READ startText NOTIFY changed)
    Q_PROPERTY(QString endText READ endText NOTIFY changed)
    Q_PROPERTY(QString validation READ validation NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    BlockEditor(PlannerNotifier *planner, const QDate &date, std::optional<TimeBlock> block, QObject *parent = nullptr);

    Q_INVOKABLE void setProject(const QString &projectId);
    Q_INVOKABLE void setRepeatsWeekly(bool on);
    Q_INVOKABLE void toggleWeekday(int weekday);
    Q_INVOKABLE void setRepeatEnd(const QDate &date);
    Q_INVOKABLE void clearRepeatEnd();
    Q_INVOKABLE void setDate(const QDate &date);
    // A start not before the end moves the end to one hour after it (wrapping past midnight).
    Q_INVOKABLE void setStart(int hour, int minute);
    Q_INVOKABLE void setEnd(int hour, int minute);
    // Saves through the planner; ends with `finished` when the sheet may close.
    Q_INVOKABLE void submit();

    bool editing() const { return m_block.has_value(); }
    QString title() const;
    QString primaryText() const;
    KeyedListModel *projectModel() { return &m_projects; }
    QString projectId() const { return m_projectId; }
    bool repeatsWeekly() const { return m_repeatsWeekly; }
    QVariantList weekdayFlags() const;
    QDate date() const { return m_date; }
    QDate repeatStart() const;
    bool hasRepeatEnd() const { return m_repeatEnd.has_value(); }
    QDate repeatEndDate() const { return m_repeatEnd.value_or(m_date); }
    QString repeatEndText() const;
    QString dateText() const;
    int startMinute() const { return m_start; }
    int endMinute() const { return m_end; }
    QString startText() const;
    QString endText() const;
    QSet<int> effectiveWeekdays() const;
    QString validation() const;
    bool canSubmit() const { return !m_projectId.isEmpty() && validation().isEmpty() && !m_saving; }
    bool saving() const { return m_saving; }

signals:
    void changed();
    // Saved: the sheet closes. `notice` is an error toast to show first, or empty.
    void finished(const QString &notice);

private:
    void followProjects();
    QPointer<PlannerNotifier> m_planner;
    KeyedListModel m_projects{{"modelData", "projectId", "displayName"}};
    std::optional<TimeBlock> m_block;
    QString m_projectId;
    QDate m_date;
    bool m_repeatsWeekly = true;
    QSet<int> m_weekdays;
    int m_start = 9 * 60;
    int m_end = 11 * 60;
    std::optional<QDate> m_repeatEnd;
    bool m_saving = false;
};

} // namespace tovrin
