#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tovrin {

// The application support directory: the preferences box, the database file and task attachments.
class AppDataDirectory {
public:
    // Creates the directory when it does not exist yet; fails with StorageError when it cannot.
    static QCoro::Task<QString> resolve();
};

} // namespace tovrin
