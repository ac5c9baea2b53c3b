#pragma once

#include "core/sync/sync_record.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What the sync could not settle, one row per record, keyed by direction, kind and id: pulled
// records not applied and local changes the account refused. A new list reaches the view as the
// fewest row removals, inserts and value changes.
class UnsyncedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sync status view")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, ReasonRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<SyncHeldEntry> &entries);
    int count() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "A task from your account", "Your change to a task"; "record" for a kind this version
    // does not know.
    static QString titleOf(const SyncHeldEntry &entry);

signals:
    void countChanged();

private:
    struct Row {
        QString key;
        QString title;
        QString reason;
        bool operator==(const Row &) const = default;
    };
    QList<Row> m_rows;
};

} // namespace tovrin
