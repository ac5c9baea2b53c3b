/*
 * Narrows an offered list of tasks to those matching the typed query and marks the selected one.
 * Tasks arrive directly through offer or are copied from a notifier in setFocus, and both routes,
 * like a changed query, end in recompute. The offered list itself is never filtered, so clearing
 * the query brings every task back.
 */
#include "task_picker_state.h"

#include "features/focus/domain/search_usecases.h"
#include "focus_notifier.h"

namespace tovrin {

TaskPickerState::TaskPickerState(QObject *parent)
    : QObject(parent), m_results({QByteArrayLiteral("taskId"), QByteArrayLiteral("title"), QByteArrayLiteral("key"),
                                  QByteArrayLiteral("selected")}) {}

void TaskPickerState::offer(QList<Task> tasks, QString selectedTaskId) {
    m_offered = std::move(tasks);
    m_selectedTaskId = std::move(selectedTaskId);
    recompute();
}

void TaskPickerState::setFocus(FocusNotifier *focus) {
    if (m_focus == focus)
        return;
    m_focus = focus;
    emit focusChanged();
    // Setting null keeps the tasks offered last.
    if (focus)
        offer(focus->state().availableTasks(), focus->selectedTaskId());
}

void TaskPickerState::setQuery(const QString &query) {
    if (m_query == query)
        return;
    m_query = query;
    emit queryChanged();
    recompute();
}

QString TaskPickerState::noMatchText() const {
    if (m_query.trimmed().isEmpty() || m_results.count() > 0)
        return {};
    return QStringLiteral("Nothing matches \"") + m_query + u'"';
}

void TaskPickerState::recompute() {
    QList<Task> shown;
    if (m_query.trimmed().isEmpty()) {
        shown = m_offered;
    } else {
        for (const Task &t : m_offered)
            if (SearchUsecases::matchesTask(t, m_query))
                shown.append(t);
        shown = SearchUsecases::rankTasks(shown, m_query);
    }
    QList<KeyedListModel::Row> rows;
    rows.reserve(shown.size());
    for (const Task &t : shown)
        rows.append({t.id(), {t.id(), t.title(), t.key(), t.id() == m_selectedTaskId}});
    // The rows must be in place before resultsChanged, because noMatchText, which is read again on
    // that signal, counts them.
    m_results.setRows(std::move(rows));
    emit resultsChanged();
}

} // namespace tovrin
