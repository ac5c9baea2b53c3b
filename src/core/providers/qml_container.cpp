#include "core/providers/qml_container.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

namespace {

const QString kHolderName = QStringLiteral("_tovrin_container");

class InstalledContainer : public QObject {
public:
    explicit InstalledContainer(QQmlEngine *engine) : QObject(engine) { setObjectName(kHolderName); }
    QPointer<QObject> owner;
    ProviderContainer *container = nullptr;
};

InstalledContainer *holderOf(QQmlEngine *engine) {
    for (QObject *child : engine->children()) {
        if (child->objectName() == kHolderName)
            return dynamic_cast<InstalledContainer *>(child);
    }
    return nullptr;
}

} // namespace

void installContainer(QQmlEngine &engine, QObject *owner, ProviderContainer &container) {
    InstalledContainer *holder = holderOf(&engine);
    if (!holder)
        holder = new InstalledContainer(&engine);
    holder->owner = owner;
    holder->container = &container;
}

ProviderContainer *installedContainer(QQmlEngine *engine) {
    if (!engine)
        return nullptr;
    const InstalledContainer *holder = holderOf(engine);
    return holder && holder->owner ? holder->container : nullptr;
}

} // namespace tovrin
