#pragma once

#include "core/db/tables/labels_table.h"

#include <QString>

namespace tovrin {

// One task tag of one project, shared by that project's tasks. Which task carries which tag is
// kept apart, as a map from task id to tag ids.
class TaskTag {
public:
    struct Fields {
        // Random UUID v4 text.
        QString id{};
        QString projectId{};
        // Normalised, 1 to 40 characters, unique within the project.
        QString name{};
        // 32-bit ARGB.
        quint32 colorValue = 0;
        qint64 sortOrder = 0;
    };

    TaskTag() = default;
    explicit TaskTag(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &projectId() const { return m_f.projectId; }
    const QString &name() const { return m_f.name; }
    quint32 colorValue() const { return m_f.colorValue; }
    qint64 sortOrder() const { return m_f.sortOrder; }

    // Reads a labels row; created_at is not carried.
    static TaskTag fromRecord(const db::LabelRecord &record);

    // Equal when id and name are: a renamed tag is a new value for the lists that show it.
    friend bool operator==(const TaskTag &a, const TaskTag &b) { return a.m_f.id == b.m_f.id && a.m_f.name == b.m_f.name; }
    friend size_t qHash(const TaskTag &tag, size_t seed = 0) {
        return qHashMulti(seed, tag.m_f.id, tag.m_f.name);
    }

private:
    Fields m_f;
};

} // namespace tovrin
