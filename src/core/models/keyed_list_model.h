#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// A list for QML whose rows are keyed by an id. Each new list reaches the view as the fewest row
// operations (removals, moves, insertions, and dataChanged naming only the roles that changed),
// never a reset, so delegates keep their state (focus, drags, text being typed) across deliveries.
//
// Roles: value i of a row is served under role Qt::UserRole + i with the i-th role name. A model
// given a key role name also serves each row's key under that name, as the role after the values.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a state holder")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString key;
        // One value per role, in the order of the role names.
        QVariantList values;
        bool operator==(const Row &) const = default;
    };

    explicit KeyedListModel(QList<QByteArray> roleNames, QObject *parent = nullptr);
    KeyedListModel(QList<QByteArray> roleNames, QByteArray keyRoleName, QObject *parent = nullptr);

    // Replaces the rows. Keys are unique in the model: a key given twice keeps its first row
    // (and the first such delivery logs a warning).
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    // The row at `row` (or with that key) as a map of role name to value; empty when there is none.
    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE QVariantMap get(const QString &key) const;
    Q_INVOKABLE QString keyAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> uniqueRows(QList<Row> rows);
    void removeRowsNotIn(const QList<Row> &target);
    void reorderKeptRows(const QList<Row> &target);
    void insertNewRowsAndChangeValues(QList<Row> &target);
    qsizetype indexOfKey(const QString &key) const;

    QList<QByteArray> m_roleNames;
    QByteArray m_keyRoleName;
    QList<Row> m_rows;
    bool m_warnedDuplicate = false;
};

} // namespace tovrin
