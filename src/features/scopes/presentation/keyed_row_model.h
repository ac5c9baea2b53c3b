#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// A list for QML whose rows are keyed by an id. Each new list is applied with the fewest row
// operations (remove, move, insert, and dataChanged for the roles that changed), never a reset,
// so delegates keep their state (focus, drags, text being typed) across deliveries.
class KeyedRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a state holder")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    struct Row {
        QString key;
        // One value per role, in the order of the role names.
        QVariantList values;
    };

    // Roles are Qt::UserRole + 1 onwards, in this order.
    explicit KeyedRowModel(QList<QByteArray> roleNames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<Row> &rows() const { return m_rows; }
    // Keys must be unique within `rows`.
    void setRows(const QList<Row> &rows);

signals:
    void countChanged();

private:
    QList<QByteArray> m_roleNames;
    QList<Row> m_rows;
};

} // namespace tovrin
