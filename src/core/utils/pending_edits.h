#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// Asks every open editor to store what is typed in it now, the way it would as its field or its
// sheet goes away: the window is about to close, and nothing resumes once the program has ended.
// An editor listens to `commitRequested` (QML: the singleton `PendingEdits`) only when its field
// keeps an edit on going away; an editor that stores only on its own Save button does not.
class PendingEdits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // No default constructor on purpose: QML (Qt 6.4) would build its own singleton with it
    // instead of calling create().
    explicit PendingEdits(QObject *parent);

    // Runs every listening editor's commit before it returns.
    void commitAll() { emit commitRequested(); }

    // Makes `edits` the one that QML code of `engine` sees (the caller keeps ownership and keeps
    // it alive as long as the engine). Without it, the engine gets one of its own.
    static void installFor(QQmlEngine &engine, PendingEdits *edits);
    static PendingEdits *create(QQmlEngine *engine, QJSEngine *);

signals:
    void commitRequested();
};

} // namespace tovrin
