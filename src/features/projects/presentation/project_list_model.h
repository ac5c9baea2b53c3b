#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// One row of a ProjectListModel: its key (a record id) and one value per role.
struct ProjectListEntry {
    QString key{};
    QList<QVariant> values{};
    bool operator==(const ProjectListEntry &) const = default;
};

// A list model of rows keyed by id that follows a new list with the fewest row operations
// (remove, move, insert, dataChanged), so delegates of rows that stay keep their state.
class ProjectListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by a state holder")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // The role names, in the order of each row's values; "key" is added as the first role.
    explicit ProjectListModel(QList<QByteArray> roleNames, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const QList<ProjectListEntry> &rows() const { return m_rows; }
    // The row with that key as a map of its roles; empty when there is none.
    Q_INVOKABLE QVariantMap get(const QString &key) const;
    Q_INVOKABLE QString keyAt(int row) const;

    void setRows(const QList<ProjectListEntry> &rows);

signals:
    void countChanged();

private:
    QList<QByteArray> m_roleNames;
    QList<ProjectListEntry> m_rows;
};

} // namespace tovrin
