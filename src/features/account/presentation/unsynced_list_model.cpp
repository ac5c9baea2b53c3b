#include "features/account/presentation/unsynced_list_model.h"

#include <QHash>

namespace tovrin {

QString UnsyncedListModel::titleOf(const SyncHeldEntry &entry) {
    static const QHash<QString, QString> nouns{
        {QStringLiteral("project"), QStringLiteral("project")},
        {QStringLiteral("projectTagCatalog"), QStringLiteral("project tag")},
        {QStringLiteral("projectTag"), QStringLiteral("project tag")},
        {QStringLiteral("label"), QStringLiteral("task tag")},
        {QStringLiteral("projectScope"), QStringLiteral("scope")},
        {QStringLiteral("version"), QStringLiteral("version")},
        {QStringLiteral("scopePhase"), QStringLiteral("phase")},
        {QStringLiteral("task"), QStringLiteral("task")},
        {QStringLiteral("taskLabel"), QStringLiteral("task tag")},
        {QStringLiteral("checklistItem"), QStringLiteral("checklist item")},
        {QStringLiteral("timeBlock"), QStringLiteral("time block")},
        {QStringLiteral("workSession"), QStringLiteral("focus session")},
        {QStringLiteral("repoConnection"), QStringLiteral("repository link")},
        {QStringLiteral("commitLink"), QStringLiteral("commit link")},
        {QStringLiteral("releaseNote"), QStringLiteral("release note")},
    };
    const QString noun = nouns.value(entry.kind, QStringLiteral("record"));
    return entry.incoming ? QStringLiteral("A ") + noun + QStringLiteral(" from your account")
                          : QStringLiteral("Your change to a ") + noun;
}

void UnsyncedListModel::setEntries(const QList<SyncHeldEntry> &entries) {
    QList<Row> next;
    QSet<QString> keys;
    for (const SyncHeldEntry &e : entries) {
        const QString key = (e.incoming ? QStringLiteral("in/") : QStringLiteral("out/")) + e.kind + u'/' + e.clientId;
        if (keys.contains(key))
            continue;
        keys.insert(key);
        next.append(Row{key, titleOf(e), e.reason});
    }
    const int before = count();
    // Rows that went, from the end so that the indexes hold.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (keys.contains(m_rows[i].key))
            continue;
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
    // Then each position in order: the same row (maybe changed), a row moved up, or a new one.
    for (int i = 0; i < next.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].key == next[i].key) {
            if (!(m_rows[i] == next[i])) {
                m_rows[i] = next[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int found = -1;
        for (int j = i + 1; j < m_rows.size(); ++j)
            if (m_rows[j].key == next[i].key) {
                found = j;
                break;
            }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, i);
            m_rows.move(found, i);
            endMoveRows();
            if (!(m_rows[i] == next[i])) {
                m_rows[i] = next[i];
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            m_rows.insert(i, next[i]);
            endInsertRows();
        }
    }
    if (count() != before)
        emit countChanged();
}

int UnsyncedListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant UnsyncedListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case KeyRole: return row.key;
    case TitleRole: return row.title;
    case ReasonRole: return row.reason;
    default: return {};
    }
}

QHash<int, QByteArray> UnsyncedListModel::roleNames() const {
    return {{KeyRole, "key"}, {TitleRole, "title"}, {ReasonRole, "reason"}};
}

} // namespace tovrin
