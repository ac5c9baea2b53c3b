#pragma once

#include "features/tasks/data/attachment_zip_worker.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tovrin {

// A copy, delete or archive of attachment files that failed; its text is for the log only.
class AttachmentFileError : public std::runtime_error {
public:
    explicit AttachmentFileError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// One attachment to put into an archive.
struct ZipFileEntry {
    QString nameInZip;
    QString relativePath;
};

// One entry of text to put first into an archive.
struct ZipTextEntry {
    QString nameInZip;
    QString text;
};

struct ZipResult {
    // Files actually put into the archive (text entries not counted).
    int added = 0;
    QString file;
};

// The copies of attached files under "attachments" in the application support directory. Every
// relative path read from the database is checked before it is opened, deleted or archived:
// "attachments/<task id>/<stored name>" with safe names, no link on the way, and inside the folder.
class AttachmentFileStore {
public:
    using Directory = std::function<QString()>;
    using AppDirectory = std::function<QCoro::Task<QString>()>;

    // Empty arguments: AppDataDirectory and ExportDirectory.
    explicit AttachmentFileStore(AppDirectory appData = {}, Directory exports = {});

    struct StoredCopy {
        QString relativePath;
        // What was actually copied, which may differ from the size read before.
        qint64 bytes = 0;
    };

    // Copies the chosen file into the task's folder under storedNameFor(fileName, id), on a
    // worker thread. Only a regular file of at most kMaxBytes bytes is copied; the copy is
    // readable by the user alone and appears only once complete. Fails with AttachmentFileError.
    QCoro::Task<StoredCopy> store(QString id, QString fileName, QString sourceFile, QString taskId);

    // The application support directory, "/" and the relative path, when the path is one of
    // ours; nothing for a path that would lead elsewhere.
    QCoro::Task<std::optional<QString>> absolutePath(QString relativePath);
    QCoro::Task<bool> exists(QString relativePath);
    // Copies one of our files into a folder of its own in the export folder under `name` (made
    // safe), so what is shared carries its display name rather than the stored one. Returns the
    // copy's path. Fails with AttachmentFileError.
    QCoro::Task<QString> copyForSharing(QString relativePath, QString name);
    // Removes the file when it exists; a path that is not ours is left alone.
    QCoro::Task<void> remove(QString relativePath);
    // Removes the whole "attachments" folder and every file in the export folder (the local data
    // reset).
    QCoro::Task<void> clearAll();
    // Removes the export files older than `before` (exports are shared right away; a day later
    // no share still reads them).
    void removeExportsOlderThan(const QDateTime &before);
    // Removes the folders of tasks that are not in `liveTaskIds` (their rows went, also by sync),
    // except those changed since `readAt`, when the ids were read: a task created meanwhile may
    // just have received its first file. Returns how many went.
    QCoro::Task<int> removeFoldersExcept(QSet<QString> liveTaskIds, QDateTime readAt);

    // Builds an archive named `zipName` in the export folder on a worker thread: the text
    // entries first, then the files found, reporting (done, total) after each file entry in
    // order. Fails with AttachmentFileError when the archive cannot be written; the output path
    // then holds no archive from this call.
    QCoro::Task<ZipResult> zip(QList<ZipFileEntry> entries, QString zipName, std::function<void(int, int)> progress,
                               QList<ZipTextEntry> textEntries = {});

    static bool isOwnRelativePath(const QString &relativePath);

private:
    QCoro::Task<QString> appData();
    QString exportDirectory() const;

    AppDirectory m_appData;
    Directory m_exports;
};

} // namespace tovrin
