#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace tovrin {

// A task number taken from a project's counter, with the key it makes ("TVK-12").
struct ReservedTaskKey {
    qint64 number = 0;
    QString key{};

    bool operator==(const ReservedTaskKey &) const = default;
};

// Hands out the next task number of a project: reads and increments the project's counter in
// one transaction, so two creations on this device never share a number. Fails when the project
// does not exist. The project service provides it.
class TaskKeyReserver {
public:
    virtual ~TaskKeyReserver() = default;
    virtual QCoro::Task<ReservedTaskKey> reserveTaskKey(QString projectId) = 0;
};

} // namespace tovrin
