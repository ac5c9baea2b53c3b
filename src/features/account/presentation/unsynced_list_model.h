#pragma once

#include "core/models/keyed_list_model.h"
#include "core/sync/sync_held_usecases.h"

#include <QtQml/qqmlregistration.h>

namespace tovrin {

// What the sync could not settle, one row per record keyed "in/kind/id" or "out/kind/id",
// grouped by cause (the groups in a fixed order, oldest first within one). Each row names its
// record and carries the actions that fit it: {"id", "label", "accessibleName"} with the ids
// "open", "retry", "take", "reapply" and "dismiss".
class UnsyncedListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sync status view")
public:
    explicit UnsyncedListModel(QObject *parent = nullptr);

    void setEntries(const QList<SyncHeldItem> &items);

    static QString actionId(SyncHeldAction action);
    static std::optional<SyncHeldAction> actionFromId(const QString &id);
};

} // namespace tovrin
