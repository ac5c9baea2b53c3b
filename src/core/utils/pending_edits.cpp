/*
 * Gives a QML engine its singleton for committing open edits: the object stored earlier on the
 * engine by installFor(), or a new one when none is stored.
 */
#include "core/utils/pending_edits.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tovrin {
namespace {
const char *const kInstalledProperty = "_tovrin_pending_edits";
} // namespace

PendingEdits::PendingEdits(QObject *parent) : QObject(parent) {}

void PendingEdits::installFor(QQmlEngine &engine, PendingEdits *edits) {
    engine.setProperty(kInstalledProperty, QVariant::fromValue<QObject *>(edits));
}

PendingEdits *PendingEdits::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *installed = qobject_cast<PendingEdits *>(engine->property(kInstalledProperty).value<QObject *>())) {
        // The installer owns this object; without the call the engine could delete it.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new PendingEdits(nullptr);
}

} // namespace tovrin
