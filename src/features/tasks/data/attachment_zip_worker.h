#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace tovrin {

// One file on disk to put into an archive.
struct ZipEntry {
    QString absolutePath;
    QString nameInZip;
};

// One entry whose content is given (the task text of a project export).
struct ZipInlineEntry {
    QString nameInZip;
    QByteArray content;
};

// Everything the worker needs, copied to it when it starts.
struct ZipRequest {
    QString outputPath;
    QList<ZipEntry> files;
    QList<ZipInlineEntry> inlineEntries;
};

// The worker's messages, as maps with a "type" of "progress" (done, total), "complete" (added)
// or "error" (message).
using ZipReply = std::function<void(const QVariantMap &)>;

// Writes the archive: inline entries first (mode 0644, the current time), then every file entry
// that is a regular file, not a link, and readable, each with its own time and mode. Sends one
// "progress" per file entry, found or not, then "complete" or "error". The archive is written
// under a temporary name beside the output and renamed over it only once it is whole, so a
// failed run never leaves a file at the output path. Stops with an error when the running
// thread is asked to interrupt. Runs on the calling thread.
void zipAttachmentsWorker(const ZipRequest &request, const ZipReply &reply);

} // namespace tovrin
