#pragma once

#include <QObject>
#include <QStringList>

namespace tovrin {

// One running program per user: the first start owns the instance; a later start hands its
// arguments (an app link, usually) to the running one and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process runs the program and receives later starts' arguments
        Secondary, // another process runs it: forward() and end with 0
        Unlocked,  // the lock cannot be used here; run anyway, without it
    };
    Q_ENUM(Role)

    using QObject::QObject;

    virtual Role claim() = 0;
    // Hands `arguments` to the running instance. False when it could not be reached.
    virtual bool forward(const QStringList &arguments) = 0;

signals:
    // Arguments of a later start, exactly as that start received them.
    void argumentsReceived(const QStringList &arguments);
};

} // namespace tovrin
