/*
 * Prepares the folder for exports, clears old entries from it and writes an export's text there. A
 * write first checks the name, then settles the folder, then goes through QSaveFile, so a failure
 * leaves an earlier file of that name as it was. Errors thrown inside the coroutine reach the
 * caller when it awaits the task.
 */
#include "features/tasks/data/task_export_file_store.h"

#include "features/tasks/domain/attachment_usecases.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace tovrin {

QString ExportDirectory::resolve() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        throw ExportFileError(QStringLiteral("The cache folder is not known on this system."));
    const QString path = cache + QStringLiteral("/exports");
    // Checked before mkpath, which is content with a link to an existing folder; the permission
    // change below would then land on the link's target.
    if (QFileInfo(path).isSymLink())
        throw ExportFileError(QStringLiteral("The export folder is a link: ") + path);
    if (!QDir().mkpath(path))
        throw ExportFileError(QStringLiteral("Could not create the export folder ") + path);
    // Done on every call, since mkpath also succeeds for an existing folder and leaves its mode
    // alone.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void ExportDirectory::removeFiles(const QString &path, const QDateTime &before) {
    const QDir folder(path);
    // QDir takes an empty path as the current directory, so without this test an empty `path`
    // would clear the working directory.
    if (path.isEmpty() || !folder.exists())
        return;
    QStringList failed;
    // Hidden and System bring in dot files and broken links, which a plain listing leaves out.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (before.isValid() && entry.lastModified() >= before)
            continue;
        // isDir() follows links, so a link to a folder must be told apart here or its target's
        // contents would be deleted.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                 : QFile::remove(entry.filePath());
        if (!removed)
            failed.append(entry.fileName());
    }
    if (!failed.isEmpty())
        throw ExportFileError(QStringLiteral("Could not remove from the export folder: ") + failed.join(u", "));
}

TaskExportFileStore::TaskExportFileStore(QString directory) : m_directory(std::move(directory)) {}

QString TaskExportFileStore::directory() const { return m_directory.isEmpty() ? ExportDirectory::resolve() : m_directory; }

QCoro::Task<QString> TaskExportFileStore::write(QString text, QString fileName) {
    // Any name that cleaning would alter is refused, not repaired: "a/b.txt" would become
    // "a_b.txt", so it throws.
    if (fileName != AttachmentUsecases::safeEntryName(fileName))
        throw ExportFileError(QStringLiteral("Not a plain file name: ") + fileName);
    const QString path = directory() + u'/' + fileName;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ExportFileError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = text.toUtf8();
    // commit() moves the finished temporary file over the target. After a short write it is not
    // reached, and the temporary file is dropped with `file`.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw ExportFileError(QStringLiteral("Could not write ") + path + QStringLiteral(": ") + file.errorString());
    co_return path;
}

} // namespace tovrin
