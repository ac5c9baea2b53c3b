#pragma once

#include "core/db/tables/tasks_table.h"
#include "core/enums/shared_enums.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace tovrin {

// One task of a project's task tree: an immutable value. The tree is held flat: each task
// carries its parent's id, the path of its ancestors' ids ("/" at the top, "/a/b/" under b under
// a) and its depth, 0 to 5.
class Task {
public:
    struct Fields {
        // Random UUID v4 text, fixed at creation.
        QString id{};
        QString projectId{};
        // Read together with the task from its project; not stored in the task's row.
        QString projectKey{};
        // 1 or more, reserved from the project's counter.
        qint64 number = 0;
        // Exactly three characters, derived from the id.
        QString keySuffix{};
        // 1 to 500 characters, trimmed.
        QString title{};
        // Trimmed; never an empty text.
        std::optional<QString> notes{};
        TaskStatus status = TaskStatus::todo;
        TaskPriority priority = TaskPriority::none;
        std::optional<QString> parentId{};
        std::optional<QString> scopePhaseId{};
        QString path = QStringLiteral("/");
        qint64 depth = 0;
        qint64 sortOrder = 0;
        std::optional<QDateTime> dueDate{};
        std::optional<QDateTime> remindAt{};
        std::optional<qint64> estimateMinutes{};
        // Both set only while the status is done.
        std::optional<QDateTime> completedAt{};
        std::optional<QString> completedByName{};
        QDateTime createdAt{};
        QDateTime updatedAt{};
    };

    // What a copy may replace besides the update time. An empty optional keeps the field; for
    // the nullable fields, `std::optional<T>()` given as the value clears it.
    struct Changes {
        std::optional<QString> title{};
        std::optional<TaskStatus> status{};
        std::optional<std::optional<QString>> notes{};
        std::optional<std::optional<QString>> scopePhaseId{};
        std::optional<std::optional<QDateTime>> remindAt{};
        std::optional<std::optional<QDateTime>> completedAt{};
        std::optional<std::optional<QString>> completedByName{};

        bool operator==(const Changes &) const = default;
    };

    Task();
    explicit Task(Fields fields) : m_d(std::make_shared<const Fields>(std::move(fields))) {}

    const QString &id() const { return m_d->id; }
    const QString &projectId() const { return m_d->projectId; }
    const QString &projectKey() const { return m_d->projectKey; }
    qint64 number() const { return m_d->number; }
    const QString &keySuffix() const { return m_d->keySuffix; }
    const QString &title() const { return m_d->title; }
    const std::optional<QString> &notes() const { return m_d->notes; }
    TaskStatus status() const { return m_d->status; }
    TaskPriority priority() const { return m_d->priority; }
    const std::optional<QString> &parentId() const { return m_d->parentId; }
    const std::optional<QString> &scopePhaseId() const { return m_d->scopePhaseId; }
    const QString &path() const { return m_d->path; }
    qint64 depth() const { return m_d->depth; }
    qint64 sortOrder() const { return m_d->sortOrder; }
    const std::optional<QDateTime> &dueDate() const { return m_d->dueDate; }
    const std::optional<QDateTime> &remindAt() const { return m_d->remindAt; }
    const std::optional<qint64> &estimateMinutes() const { return m_d->estimateMinutes; }
    const std::optional<QDateTime> &completedAt() const { return m_d->completedAt; }
    const std::optional<QString> &completedByName() const { return m_d->completedByName; }
    const QDateTime &createdAt() const { return m_d->createdAt; }
    const QDateTime &updatedAt() const { return m_d->updatedAt; }
    const Fields &fields() const { return *m_d; }
    // Whether both are copies of one value: then every field is equal without comparing.
    bool sharesFields(const Task &other) const { return m_d == other.m_d; }

    bool isDone() const { return m_d->status == TaskStatus::done; }

    // What the user sees and types: project key, number and suffix ("TVK-7-pu5").
    QString key() const;

    // Every copy carries a new update time; fields not named in Changes are copied unchanged.
    Task copyWith(const QDateTime &updatedAt, const Changes &changes) const;
    Task copyWith(const QDateTime &updatedAt) const { return copyWith(updatedAt, Changes()); }

    // Reads a tasks row; the project key comes from the joined project. A status or priority
    // name that matches no value fails the read (db::DbError): only sync can bring one, and
    // guessing would hide it.
    static Task fromRecord(const db::TaskRecord &record, const QString &projectKey);
    // All twenty columns present, status and priority by name; an absent value is written as
    // NULL, so an update replaces the whole row.
    db::TasksCompanion toCompanion() const;

private:
    // Shared, never changed: a copy of a task (and of a list of thousands) costs one count.
    std::shared_ptr<const Fields> m_d;
};

// One write to a task's row: the fields named in `changes` and the update time, nothing else, so
// a change that sync brought to another column since the task was read stays.
struct TaskPatch {
    QString taskId{};
    Task::Changes changes{};
    QDateTime updatedAt{};

    // Only the named columns, status by name.
    db::TasksCompanion columns() const;

    bool operator==(const TaskPatch &) const = default;
};

// Equal when id, key suffix, title, status, priority, parent, path, depth, sort order, notes,
// due time, reminder, completion stamp and update time are equal. The project, number, phase,
// estimate and creation time take no part. The hash follows the same fifteen fields.
bool operator==(const Task &a, const Task &b);
size_t qHash(const Task &task, size_t seed = 0);

} // namespace tovrin
