/*
 * Lists the table columns that store an enum by name, each with the names its enum defines, and
 * looks them up by table and column. The names come from EnumNames through enumValues and
 * enumName, so a value added there appears here too.
 */
#include "core/enums/stored_enums.h"

#include "core/enums/roadmap_enums.h"
#include "core/enums/shared_enums.h"

namespace tovrin {

namespace {

template <NamedEnum E> StoredEnumColumn enumColumn(const char *table, const char *column, const char *what) {
    QStringList names;
    for (const E value : enumValues<E>())
        names << enumName(value);
    return StoredEnumColumn{QString::fromLatin1(table), QString::fromLatin1(column), QString::fromLatin1(what), names};
}

} // namespace

const QList<StoredEnumColumn> &storedEnumColumns() {
    // Built on the first call and kept until the program ends, so the pointers that
    // storedEnumColumn hands out stay valid. DeliveryStatus appears twice because two tables store
    // it.
    static const QList<StoredEnumColumn> columns{
        enumColumn<ProjectStatus>("projects", "status", "project status"),
        enumColumn<TaskStatus>("tasks", "status", "task status"),
        enumColumn<TaskPriority>("tasks", "priority", "task priority"),
        enumColumn<DeliveryStatus>("project_scopes", "status", "scope status"),
        enumColumn<DeliveryStatus>("scope_phases", "status", "phase status"),
        enumColumn<VersionStatus>("versions", "status", "version status"),
        enumColumn<ReleaseNoteKind>("release_notes", "kind", "release note kind"),
    };
    return columns;
}

const StoredEnumColumn *storedEnumColumn(QStringView table, QStringView column) {
    for (const StoredEnumColumn &c : storedEnumColumns())
        if (c.table == table && c.column == column)
            return &c;
    return nullptr;
}

} // namespace tovrin
