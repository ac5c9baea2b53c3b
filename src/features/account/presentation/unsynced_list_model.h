#pragma once

#include "core/models/keyed_list_model.h"
#include "core/sync/sync_held_usecases.h"

#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What the sync could not settle, one row per record keyed "in/kind/id" or "out/kind/id",
// grouped by cause (the groups in a fixed order, oldest first within one). Each row names its
// record and lists the ids of the actions that fit it ("open", "retry", "take", "reapply",
// "dismiss"); `notice` is set for an entry that only informs. A button's label and accessible
// name are asked for only when its row is shown.
class UnsyncedListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sync status view")
public:
    explicit UnsyncedListModel(QObject *parent = nullptr);

    // `roles` tells what the account may do on each entry's project (what a refusal says).
    void setEntries(const QList<SyncHeldItem> &items, const SyncProjectRoles *roles = nullptr);

    // "Try again"; the same action with the record it acts on, for assistive technology.
    Q_INVOKABLE QString actionLabel(const QString &action) const;
    Q_INVOKABLE QString actionName(const QString &key, const QString &action) const;

    static QString actionId(SyncHeldAction action);
    static std::optional<SyncHeldAction> actionFromId(const QString &id);

private:
    QHash<QString, SyncHeldItem> m_items;
};

} // namespace tovrin
