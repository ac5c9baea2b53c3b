/*
 * Test support for attachment files: a share sheet that records requests and shows nothing, a pair
 * of temporary folders with a store wired to them, and a reader that turns a finished archive back
 * into lists. A test writes its files through the folders, lets the store copy or pack them, then
 * lists the archive to compare.
 */
#pragma once

#include "core/platform/share_sheet.h"
#include "features/tasks/data/attachment_file_store.h"
#include "support/coro.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <memory>

namespace tovrin::test {

// Remembers what it was asked to share; refuses when told to.
class RecordingShareSheet : public ShareSheet {
public:
    struct Call {
        QList<SharedFile> files;
        QString text;
        QString subject;
    };
    QCoro::Task<bool> shareFiles(QList<SharedFile> files, QString subject, std::optional<QRectF>) override {
        // Recorded before answering, so a refused share still leaves an entry.
        calls.append({files, {}, subject});
        co_return accept;
    }
    QCoro::Task<bool> shareText(QString text, QString subject, std::optional<QRectF>) override {
        calls.append({{}, text, subject});
        co_return accept;
    }
    QList<Call> calls;
    bool accept = true;
};

// An application support folder and an export folder of their own, and a store on them.
struct AttachmentFolders {
    // Declared first because the two paths below are built from it, and members are initialised in
    // declaration order.
    QTemporaryDir dir;
    QString appData = dir.filePath(QStringLiteral("app"));
    QString exports = dir.filePath(QStringLiteral("exports"));
    std::shared_ptr<AttachmentFileStore> store;

    AttachmentFolders() {
        QDir().mkpath(appData);
        QDir().mkpath(exports);
        // Both callbacks capture this, so the struct must stay where it was built for as long as
        // the store is used.
        store = std::make_shared<AttachmentFileStore>([this]() -> QCoro::Task<QString> { co_return QString(appData); },
                                                      [this] { return exports; });
    }

    // Writes a file under the application support folder (relative path) or anywhere (absolute).
    QString write(const QString &path, const QByteArray &content) {
        const QString full = QDir::isAbsolutePath(path) ? path : appData + u'/' + path;
        QDir().mkpath(QFileInfo(full).absolutePath());
        QFile file(full);
        file.open(QIODevice::WriteOnly);
        file.write(content);
        return full;
    }
};

// The lists run in step: one index describes the same entry in all three, in archive order.
struct ZipListing {
    QStringList names;
    QList<QByteArray> contents;
    QList<QFile::Permissions> permissions;
};

inline ZipListing listZip(const QString &path) {
    ZipListing listing;
    QuaZip zip(path);
    // An archive that cannot be opened gives empty lists, so the caller's comparison is what
    // fails.
    if (!zip.open(QuaZip::mdUnzip))
        return listing;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        listing.names.append(info.name);
        listing.permissions.append(info.getPermissions());
        // Reads the entry the loop stands on, so it is closed before goToNextFile moves on.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        listing.contents.append(file.readAll());
        file.close();
    }
    return listing;
}

} // namespace tovrin::test
