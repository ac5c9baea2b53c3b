/*
 * Keeps a row as two parallel lists matched by position; the key list is constant once stored, so
 * rows can share it.
 */
#include "core/db/row.h"

#include "core/db/statement.h"

namespace tovrin::db {

Row::Row(std::initializer_list<std::pair<QString, SqlValue>> entries) {
    auto keys = std::make_shared<QStringList>();
    for (const auto &[key, value] : entries) {
        keys->append(key);
        m_values.append(value);
    }
    m_keys = std::move(keys);
}

// Needs a value for each key, because value() uses the key's position as its index.
Row::Row(std::shared_ptr<const QStringList> keys, QList<SqlValue> values)
    : m_keys(std::move(keys)), m_values(std::move(values)) {}

Row Row::fromStatement(const Statement &statement) {
    auto keys = std::make_shared<QStringList>();
    const int n = statement.columnCount();
    for (int i = 0; i < n; ++i)
        keys->append(statement.columnName(i));
    return Row(std::move(keys), statement.values());
}

qsizetype Row::indexOf(QStringView key) const {
    if (!m_keys)
        return -1;
    // The first match wins: with keys a, b, a, looking up a gives 0.
    for (qsizetype i = 0; i < m_keys->size(); ++i)
        if (m_keys->at(i) == key)
            return i;
    return -1;
}

SqlValue Row::value(QStringView key) const {
    const qsizetype i = indexOf(key);
    return i < 0 ? SqlValue{} : m_values.at(i);
}

const QStringList &Row::keys() const {
    // Static, so the reference outlives the call when a default-constructed row has no key list.
    static const QStringList empty;
    return m_keys ? *m_keys : empty;
}

} // namespace tovrin::db
