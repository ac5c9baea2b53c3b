/*
 * Turns task rows into the keyed value lists that the view reads, and passes on only what differs
 * from the rows applied before. A list with the same ids in the same order is patched row by row;
 * any other list goes to the keyed list as a whole, with unchanged rows reusing their old values.
 * m_data holds the rows as last applied and must match the keyed list's rows index for index,
 * because both are addressed by the same position.
 */
#include "features/tasks/presentation/task_row_model.h"

#include <QHash>

namespace tovrin {
namespace {

// The order must match the role names in the constructor and the indexes shownRows reads: tags sit
// at 10 and the reminder label at 11, although the struct declares tags last.
QVariantList valuesOf(const TaskRowData &row) {
    return {row.id,          row.title,    row.key,      row.depth,         row.done,
            row.hasParent,   row.unphased, row.hasChildren, row.expanded, row.leaving,
            row.tags,        row.reminderLabel, row.reminderPast};
}

} // namespace

TaskRowModel::TaskRowModel(QObject *parent)
    : KeyedListModel({"taskId", "title", "taskKey", "depth", "done", "hasParent", "unphased", "hasChildren",
                      "expanded", "leaving", "tags", "reminderLabel", "reminderPast"},
                     parent) {}

void TaskRowModel::apply(const QList<TaskRowData> &rows) {
    // A row equal to the one it replaces keeps its values (shared, not compared again), so a
    // delivery that changes one task costs one row's values.
    bool sameOrder = m_data.size() == rows.size();
    for (qsizetype i = 0; sameOrder && i < rows.size(); ++i)
        sameOrder = std::as_const(m_data)[i].id == rows[i].id;
    if (sameOrder) {
        // Most deliveries change a row or two in place: only those rows are touched.
        // Kept element by element: sharing the caller's list would copy it at its next change.
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (std::as_const(m_data)[i] == rows[i])
                continue;
            m_data[i] = rows[i];
            setRowValues(int(i), valuesOf(rows[i]));
        }
        return;
    }
    const QList<Row> &shown = KeyedListModel::rows();
    QHash<QString, qsizetype> before;
    before.reserve(m_data.size());
    for (qsizetype i = 0; i < m_data.size(); ++i)
        before.insert(m_data[i].id, i);
    QList<Row> next;
    next.reserve(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // An id not listed before gives -1. With A and B shown and B and C delivered, an unchanged
        // B reuses shown[1] and C gets new values.
        const qsizetype was = before.value(rows[i].id, -1);
        if (was >= 0 && m_data[was] == rows[i])
            next.append(shown[was]);
        else
            next.append({rows[i].id, valuesOf(rows[i])});
    }
    // Replaced only after the loop, which still compares against the old rows.
    m_data = rows;
    setRows(std::move(next));
}

QList<TaskRowData> TaskRowModel::shownRows() const {
    QList<TaskRowData> out;
    for (const Row &row : KeyedListModel::rows()) {
        const QVariantList &v = row.values;
        out.append({.id = v[0].toString(),
                    .title = v[1].toString(),
                    .key = v[2].toString(),
                    .depth = v[3].toInt(),
                    .done = v[4].toBool(),
                    .hasParent = v[5].toBool(),
                    .unphased = v[6].toBool(),
                    .hasChildren = v[7].toBool(),
                    .expanded = v[8].toBool(),
                    .leaving = v[9].toBool(),
                    .reminderLabel = v[11].toString(),
                    .reminderPast = v[12].toBool(),
                    .tags = v[10].toList()});
    }
    return out;
}

void TaskRowModel::updateLeaving(const std::function<bool(const QString &)> &isLeaving) {
    for (qsizetype i = 0; i < m_data.size(); ++i) {
        const bool leaving = isLeaving(m_data[i].id);
        if (m_data[i].leaving == leaving)
            continue;
        // Stored beside the shown values, so the next apply compares with the flag on screen.
        m_data[i].leaving = leaving;
        setRowValues(int(i), valuesOf(m_data[i]));
    }
}

} // namespace tovrin
