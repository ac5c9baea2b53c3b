#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace tovrin {

// A synced column that keeps the name of an enum's value, with the names this version reads
// back from it (taken from the enum's own name table, so a pull and a read cannot disagree).
struct StoredEnumColumn {
    QString table;
    QString column;
    // What the user calls the value: "project status", "task priority".
    QString what;
    QStringList names;

    bool knows(QStringView name) const { return names.contains(name); }
};

// Every such column of the synced tables.
const QList<StoredEnumColumn> &storedEnumColumns();
// The column's entry; nullptr for a column that keeps no enum name.
const StoredEnumColumn *storedEnumColumn(QStringView table, QStringView column);

} // namespace tovrin
