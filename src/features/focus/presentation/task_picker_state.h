#pragma once

#include "features/tasks/domain/task.h"
#include "core/models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

class FocusNotifier;

// The task picker's search over the tasks it offers: all of them in the given order while the
// search is blank, else the matching ones, ranked and cut to fifty.
class TaskPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Offers the open tasks of the notifier's selected project, with its selected task marked.
    Q_PROPERTY(tovrin::FocusNotifier *focus READ focus WRITE setFocus NOTIFY focusChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString selectedTaskId READ selectedTaskId NOTIFY resultsChanged)
    // taskId, title, key, selected.
    Q_PROPERTY(tovrin::KeyedListModel *results READ results CONSTANT)
    // "Nothing matches "…"" when a search finds nothing, else empty.
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY resultsChanged)
public:
    explicit TaskPickerState(QObject *parent = nullptr);

    void offer(QList<Task> tasks, QString selectedTaskId);

    FocusNotifier *focus() const { return m_focus; }
    void setFocus(FocusNotifier *focus);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString selectedTaskId() const { return m_selectedTaskId; }
    KeyedListModel *results() { return &m_results; }
    QString noMatchText() const;

signals:
    void focusChanged();
    void queryChanged();
    void resultsChanged();

private:
    void recompute();

    QPointer<FocusNotifier> m_focus;
    QList<Task> m_offered;
    QString m_selectedTaskId;
    QString m_query;
    KeyedListModel m_results;
};

} // namespace tovrin
