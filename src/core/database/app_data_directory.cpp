/*
 * Asks Qt for the per-user application data path and makes sure the folder exists before handing
 * it out; either failure ends as a StorageError.
 */
#include "core/database/app_data_directory.h"

#include "core/database/storage_error.h"

#include <QDir>
#include <QStandardPaths>

namespace tovrin {

QCoro::Task<QString> AppDataDirectory::resolve() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (path.isEmpty())
        throw StorageError(QStringLiteral("The application data folder is not known on this system."));
    // mkpath also creates missing parents, and succeeds when the folder is already there.
    if (!QDir().mkpath(path))
        throw StorageError(QStringLiteral("Could not create the application data folder ") + path +
                           QStringLiteral(". Check that your home folder exists and is writable."));
    co_return path;
}

} // namespace tovrin
