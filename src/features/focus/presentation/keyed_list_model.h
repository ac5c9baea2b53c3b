#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// A list for QML whose rows are keyed by id: a new list reaches the view as the fewest row
// removals, moves, inserts and value changes, so delegates keep their state across deliveries.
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

    // Replaces the rows; a key given twice keeps its first row.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<QByteArray> m_roleNames;
    QList<Row> m_rows;
};

} // namespace tovrin
