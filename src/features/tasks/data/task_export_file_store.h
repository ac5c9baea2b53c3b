#pragma once

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace tovrin {

// A file of ours that could not be written or found where it must be.
class ExportFileError : public std::runtime_error {
public:
    explicit ExportFileError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The private folder that exported texts and archives go to before they are shared: "exports"
// in the user's cache folder, readable by the user alone. Never the shared temporary folder,
// where another user could place a link under the name we are about to write.
class ExportDirectory {
public:
    // Creates the folder (mode 0700) when missing; fails with ExportFileError when it cannot, or
    // when the folder is a link.
    static QString resolve();
    // Removes the files in the export folder `path` last changed before `before`, or every file
    // when `before` is invalid. A link is removed itself, never what it points at. Fails with
    // ExportFileError when an entry cannot be removed; the others are removed all the same.
    static void removeFiles(const QString &path, const QDateTime &before = {});
};

// Writes the task text of an export.
class TaskExportFileStore {
public:
    // `directory` empty: ExportDirectory.
    explicit TaskExportFileStore(QString directory = {});

    // Writes `text` as UTF-8 under `fileName` in the export folder, replacing an earlier file of
    // that name only once the new one is complete. Returns its absolute path. The name must be a
    // plain file name (no folder part); fails with ExportFileError otherwise or when the write fails.
    QCoro::Task<QString> write(QString text, QString fileName);

    QString directory() const;

private:
    QString m_directory;
};

} // namespace tovrin
