/*
 * Turns the entries the sync holds back into rows for QML and keeps a copy of them by row key. The
 * action ids that setEntries writes into a row come back through actionLabel and actionName, which
 * turn the id into its enum value again and, for the name, look the record up under its key. Rows
 * and kept copies are replaced together in setEntries.
 */
#include "features/account/presentation/unsynced_list_model.h"


#include <algorithm>

namespace tovrin {

// The order of these roles must match the order of the values setEntries puts in a row.
UnsyncedListModel::UnsyncedListModel(QObject *parent)
    : KeyedListModel({"section", "title", "details", "sentence", "projectId", "actions", "notice"}, "key", parent) {}

QString UnsyncedListModel::actionId(SyncHeldAction action) {
    switch (action) {
    case SyncHeldAction::Open: return QStringLiteral("open");
    case SyncHeldAction::Retry: return QStringLiteral("retry");
    case SyncHeldAction::TakeAccountCopy: return QStringLiteral("take");
    case SyncHeldAction::Reapply: return QStringLiteral("reapply");
    case SyncHeldAction::Dismiss: return QStringLiteral("dismiss");
    }
    return {};
}

// Searches the output of actionId, so both directions share one set of strings. A new action has
// to join this list as well as the switch, or its id resolves to nothing.
std::optional<SyncHeldAction> UnsyncedListModel::actionFromId(const QString &id) {
    for (SyncHeldAction a : {SyncHeldAction::Open, SyncHeldAction::Retry, SyncHeldAction::TakeAccountCopy,
                             SyncHeldAction::Reapply, SyncHeldAction::Dismiss})
        if (actionId(a) == id)
            return a;
    return std::nullopt;
}

QString UnsyncedListModel::actionLabel(const QString &action) const {
    const std::optional<SyncHeldAction> chosen = actionFromId(action);
    return chosen ? SyncHeldUsecases::actionLabel(*chosen) : QString();
}

// A key that is not in the list falls back to the plain label, and an unknown action gives an
// empty text.
QString UnsyncedListModel::actionName(const QString &key, const QString &action) const {
    const std::optional<SyncHeldAction> chosen = actionFromId(action);
    const auto item = m_items.constFind(key);
    if (!chosen || item == m_items.cend())
        return actionLabel(action);
    return SyncHeldUsecases::accessibleNameOf(*chosen, *item);
}

void UnsyncedListModel::setEntries(const QList<SyncHeldItem> &entries, const SyncProjectRoles *roles) {
    QList<SyncHeldItem> items = entries;
    // Access is set on the copies first, because the texts and actions below are derived from
    // them.
    for (SyncHeldItem &item : items)
        item.access = roles ? roles->of(item.belongsTo) : SyncProjectAccess::Unknown;
    // A ListView's sections need each group in one run; within a group the order stays.
    QList<const SyncHeldItem *> ordered;
    ordered.reserve(items.size());
    for (const SyncHeldItem &item : std::as_const(items))
        ordered << &item;
    std::stable_sort(ordered.begin(), ordered.end(), [](const SyncHeldItem *a, const SyncHeldItem *b) {
        return SyncHeldUsecases::sectionRank(*a) < SyncHeldUsecases::sectionRank(*b);
    });
    QList<Row> rows;
    rows.reserve(ordered.size());
    QHash<QString, SyncHeldItem> byKey;
    byKey.reserve(ordered.size());
    for (const SyncHeldItem *item : std::as_const(ordered)) {
        QStringList actions;
        for (SyncHeldAction action : SyncHeldUsecases::actionsFor(*item))
            actions << actionId(action);
        const QString key = item->heldKey().text();
        rows.append(Row{key,
                        {SyncHeldUsecases::sectionOf(*item), SyncHeldUsecases::titleOf(*item), SyncHeldUsecases::detailsOf(*item),
                         SyncHeldUsecases::sentenceOf(*item), item->projectId, actions, !SyncHeldUsecases::needsAttention(*item)}});
        byKey.insert(key, *item);
    }
    // The lookup is replaced before the rows, so a name asked for while the new rows arrive finds
    // its record.
    m_items = std::move(byKey);
    setRows(std::move(rows));
}

} // namespace tovrin
