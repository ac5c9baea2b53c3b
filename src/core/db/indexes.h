#pragma once

#include <QList>
#include <QString>

namespace tovrin::db {

// One plain index of the file: its accessor name, SQL name, table and the exact statement that
// creates it.
struct IndexDescription {
    QString accessor;
    QString name;
    QString table;
    QString createSql;
};

// The 17 indexes in creation order. A new file creates them after its tables; upgrades add only
// the five under the columns that refer to a parent row (step 24).
const QList<IndexDescription> &allIndexes();

} // namespace tovrin::db
