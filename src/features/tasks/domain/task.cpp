/*
 * Builds task values and carries them to and from the database. Rows come in through fromRecord,
 * which rejects unknown enum names; changes go out either as a whole row through toCompanion or as
 * selected columns through TaskPatch. Tasks share their immutable fields through a pointer, so
 * copyWith makes a new block instead of editing one that other copies may hold. Equality and
 * hashing cover the same chosen fields and must be changed together.
 */
#include "features/tasks/domain/task.h"

#include "core/db/db_errors.h"
#include "core/db/table.h"

namespace tovrin {

namespace {

// Turns a stored name into its enum value or throws db::DbError with the task id, the column given
// in `what` and the offending name, so the bad row can be found.
template <class E> E strictEnum(const QString &name, const QString &taskId, const char *what) {
    const std::optional<E> value = enumFromName<E>(name);
    if (!value)
        throw db::DbError(QStringLiteral("Task ") + taskId + QStringLiteral(" has an unknown ") + QLatin1String(what) +
                          QStringLiteral(" \"") + name + u'"');
    return *value;
}

} // namespace

// All default-constructed tasks point at one block of default fields, created on first use. This
// gives the accessors something to dereference and saves an allocation per empty task.
Task::Task() {
    static const std::shared_ptr<const Fields> empty = std::make_shared<const Fields>();
    m_d = empty;
}

QString Task::key() const {
    return m_d->projectKey + u'-' + QString::number(m_d->number) + u'-' + m_d->keySuffix;
}

Task Task::copyWith(const QDateTime &updatedAt, const Changes &changes) const {
    // Works on a private copy, so this task and those sharing its fields stay as they were.
    Fields f = *m_d;
    f.updatedAt = updatedAt;
    if (changes.title)
        f.title = *changes.title;
    // A new status does not touch the completion stamp. A caller taking a task out of done must
    // also pass empty inner values for completedAt and completedByName, or the old ones are
    // carried along.
    if (changes.status)
        f.status = *changes.status;
    if (changes.notes)
        f.notes = *changes.notes;
    if (changes.scopePhaseId)
        f.scopePhaseId = *changes.scopePhaseId;
    if (changes.remindAt)
        f.remindAt = *changes.remindAt;
    if (changes.completedAt)
        f.completedAt = *changes.completedAt;
    if (changes.completedByName)
        f.completedByName = *changes.completedByName;
    return Task(std::move(f));
}

Task Task::fromRecord(const db::TaskRecord &record, const QString &projectKey) {
    // Braced initialisers run in order, so a row with both names unknown is reported for its
    // status. The exception leaves before any Task exists.
    return Task({.id = record.id,
                 .projectId = record.projectId,
                 .projectKey = projectKey,
                 .number = record.number,
                 .keySuffix = record.keySuffix,
                 .title = record.title,
                 .notes = record.notes,
                 .status = strictEnum<TaskStatus>(record.status, record.id, "status"),
                 .priority = strictEnum<TaskPriority>(record.priority, record.id, "priority"),
                 .parentId = record.parentId,
                 .scopePhaseId = record.scopePhaseId,
                 .path = record.path,
                 .depth = record.depth,
                 .sortOrder = record.sortOrder,
                 .dueDate = record.dueDate,
                 .remindAt = record.remindAt,
                 .estimateMinutes = record.estimateMinutes,
                 .completedAt = record.completedAt,
                 .completedByName = record.completedByName,
                 .createdAt = record.createdAt,
                 .updatedAt = record.updatedAt});
}

// The project key is left out because it belongs to the project's row; fromRecord has to be given
// it again.
db::TasksCompanion Task::toCompanion() const {
    return {.id = m_d->id,
            .projectId = m_d->projectId,
            .number = m_d->number,
            .keySuffix = m_d->keySuffix,
            .title = m_d->title,
            .notes = m_d->notes,
            .status = enumName(m_d->status),
            .priority = enumName(m_d->priority),
            .parentId = m_d->parentId,
            .scopePhaseId = m_d->scopePhaseId,
            .path = m_d->path,
            .depth = m_d->depth,
            .sortOrder = m_d->sortOrder,
            .dueDate = m_d->dueDate,
            .remindAt = m_d->remindAt,
            .estimateMinutes = m_d->estimateMinutes,
            .completedAt = m_d->completedAt,
            .completedByName = m_d->completedByName,
            .createdAt = m_d->createdAt,
            .updatedAt = m_d->updatedAt};
}

db::TasksCompanion TaskPatch::columns() const {
    db::TasksCompanion row;
    if (changes.title)
        row.title = *changes.title;
    if (changes.status)
        row.status = enumName(*changes.status);
    if (changes.notes)
        row.notes = *changes.notes;
    // Two levels of optional: the outer one decides whether the column is written, the inner one
    // is the value, so an empty inner value takes the task out of its phase.
    if (changes.scopePhaseId)
        row.scopePhaseId = *changes.scopePhaseId;
    if (changes.remindAt)
        row.remindAt = *changes.remindAt;
    if (changes.completedAt)
        row.completedAt = *changes.completedAt;
    if (changes.completedByName)
        row.completedByName = *changes.completedByName;
    // Written even when `changes` names nothing, so an empty patch still moves the update time.
    row.updatedAt = updatedAt;
    return row;
}

bool operator==(const Task &a, const Task &b) {
    // Copies of one task are settled by a pointer comparison, which spares the field-by-field test
    // for unchanged entries when lists are compared.
    if (a.sharesFields(b))
        return true;
    // Since the phase is not compared, a task moved to another phase differs from its old value
    // only through updatedAt.
    return a.id() == b.id() && a.keySuffix() == b.keySuffix() && a.title() == b.title() && a.status() == b.status() &&
           a.priority() == b.priority() && a.parentId() == b.parentId() && a.path() == b.path() &&
           a.depth() == b.depth() && a.sortOrder() == b.sortOrder() && a.notes() == b.notes() &&
           a.dueDate() == b.dueDate() && a.remindAt() == b.remindAt() && a.completedAt() == b.completedAt() &&
           a.completedByName() == b.completedByName() && a.updatedAt() == b.updatedAt();
}

// Each field mixed in here must also be compared by operator==, otherwise two equal tasks could
// hash differently and lookups in a QHash or QSet would miss. The order of the steps affects the
// result but not that rule.
size_t qHash(const Task &t, size_t seed) {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, t.id());
    seed = combine(seed, t.keySuffix());
    seed = combine(seed, t.title());
    seed = combine(seed, int(t.status()));
    seed = combine(seed, int(t.priority()));
    seed = combine(seed, db::fieldHash(t.parentId()));
    seed = combine(seed, t.path());
    seed = combine(seed, t.depth());
    seed = combine(seed, t.sortOrder());
    seed = combine(seed, db::fieldHash(t.notes()));
    seed = combine(seed, db::fieldHash(t.dueDate()));
    seed = combine(seed, db::fieldHash(t.remindAt()));
    seed = combine(seed, db::fieldHash(t.completedAt()));
    seed = combine(seed, db::fieldHash(t.completedByName()));
    seed = combine(seed, t.updatedAt());
    return seed;
}

} // namespace tovrin
