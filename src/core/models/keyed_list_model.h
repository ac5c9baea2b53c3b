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

    // Rows of one value each, an item of `items` keyed by its `keyField`: for a model whose one
    // role is "modelData", so a delegate reads the item as it would from a plain list, while the
    // rows reach the view as row operations.
    static QList<Row> itemRows(const QVariantList &items, const QString &keyField);

    // Replaces the rows. Keys are unique in the model: a key given twice keeps its first row
    // (and the first such delivery logs a warning).
    void setRows(QList<Row> rows);
    // The rows as the view sees them, also from a slot connected to a row signal of a delivery.
    const QList<Row> &rows() const;
    int count() const;

    // The row at `row` (or with that key) as a map of role name to value; empty when there is none.
    Q_INVOKABLE QVariantMap get(int row) const;
    Q_INVOKABLE QVariantMap get(const QString &key) const;
    Q_INVOKABLE QString keyAt(int row) const;
    // The row that has the key, or -1.
    Q_INVOKABLE int indexOf(const QString &key) const { return int(indexOfKey(key)); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    // New values for one row whose key stays: a data change naming the roles that differ. For a
    // subclass that knows which rows changed, so a delivery of thousands of rows costs those rows.
    void setRowValues(int row, const QVariantList &values);

private:
    class Delivery;

    QList<Row> uniqueRows(QList<Row> rows);
    void deliverInPlace(const QList<Row> &target);
    void deliver(QList<Row> target);
    void changeValues(Row &row, const QVariantList &next, int at);
    const Row &rowAt(qsizetype row) const;
    qsizetype indexOfKey(const QString &key) const;

    QList<QByteArray> m_roleNames;
    QByteArray m_keyRoleName;
    QList<Row> m_rows;
    // Set while a delivery that removes, moves or inserts rows sends its signals; the rows are
    // read through it until the last signal.
    Delivery *m_delivery = nullptr;
    bool m_warnedDuplicate = false;
};

} // namespace tovrin
