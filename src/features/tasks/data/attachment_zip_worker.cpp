/*
 * Streams files and given contents into a zip under a temporary name and moves it to the output
 * path once it has closed without error. Helpers turn failed zip calls and a requested
 * interruption into exceptions, so the one catch block in the worker does the cleanup and sends
 * the error reply. The caller learns of progress and outcome through the reply callback alone.
 */
#include "features/tasks/data/attachment_zip_worker.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <filesystem>
#include <stdexcept>

namespace tovrin {

namespace {

// 1 MiB. Files are copied in pieces of this size, which bounds the memory used and sets how often
// a long copy looks for an interruption.
constexpr qint64 kZipReadChunk = 1 << 20;
// 3 GiB, which leaves 1 GiB of room below the limit for headers and for files that grow after they
// were measured.
constexpr qint64 kZip64Threshold = qint64(3) << 30;

// Holds the message as UTF-8, which the worker's catch block turns back into a QString.
class ZipWriteError : public std::runtime_error {
public:
    explicit ZipWriteError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Throws instead of returning a flag, so a cancelled run takes the same way out as a failed one.
void checkInterrupted() {
    if (QThread::currentThread()->isInterruptionRequested())
        throw ZipWriteError(QStringLiteral("the archive was cancelled"));
}

void openEntry(QuaZipFile &entry, const QuaZipNewInfo &info) {
    if (!entry.open(QIODevice::WriteOnly, info))
        throw ZipWriteError(QStringLiteral("cannot add %1 (zip error %2)").arg(info.name).arg(entry.getZipError()));
}

// Closing returns nothing, so a failure to finish the entry shows only in the zip error read
// afterwards.
void closeEntry(QuaZipFile &entry) {
    entry.close();
    if (entry.getZipError() != UNZ_OK)
        throw ZipWriteError(QStringLiteral("cannot finish an entry (zip error %1)").arg(entry.getZipError()));
}

// A short write counts as a failure; the rest is not tried again.
void writeAll(QuaZipFile &entry, const char *data, qint64 size) {
    if (entry.write(data, size) != size)
        throw ZipWriteError(QStringLiteral("cannot write the archive: ") + entry.errorString());
}

// A regular file that we may read, reached without a symbolic link at the last step.
bool isPlainReadableFile(const QFileInfo &info) {
    // exists() and isFile() follow a link to its target, so the link itself has to be ruled out
    // separately.
    return info.exists() && !info.isSymLink() && info.isFile() && info.isReadable();
}

} // namespace

void zipAttachmentsWorker(const ZipRequest &request, const ZipReply &reply) {
    // The random part keeps two runs for the same output from sharing a temporary file. Staying in
    // the output's directory lets the final rename work within one file system.
    const QString partPath = request.outputPath + QStringLiteral(".") +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".part");
    QuaZip zip(partPath);
    zip.setUtf8Enabled(true);
    // Past 4 GiB the archive needs zip64 records; smaller ones stay readable by the oldest tools.
    qint64 inputBytes = 0;
    // This sum only picks the format. A file that does not exist adds 0.
    for (const ZipEntry &file : request.files)
        inputBytes += QFileInfo(file.absolutePath).size();
    for (const ZipInlineEntry &inlineEntry : request.inlineEntries)
        inputBytes += inlineEntry.content.size();
    zip.setZip64Enabled(inputBytes > kZip64Threshold);
    try {
        if (!zip.open(QuaZip::mdCreate))
            throw ZipWriteError(QStringLiteral("cannot create %1 (zip error %2)").arg(partPath).arg(zip.getZipError()));
        const QDateTime now = QDateTime::currentDateTime();
        for (const ZipInlineEntry &inlineEntry : request.inlineEntries) {
            QuaZipNewInfo info(inlineEntry.nameInZip);
            info.dateTime = now;
            info.uncompressedSize = quint64(inlineEntry.content.size());
            info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
            QuaZipFile entry(&zip);
            openEntry(entry, info);
            writeAll(entry, inlineEntry.content.constData(), inlineEntry.content.size());
            closeEntry(entry);
        }

        int added = 0;
        const int total = int(request.files.size());
        QByteArray buffer;
        for (int i = 0; i < total; ++i) {
            checkInterrupted();
            const ZipEntry &file = request.files.at(i);
            const QFileInfo source(file.absolutePath);
            QFile input(file.absolutePath);
            // A file that vanished, is a link or cannot be opened is skipped like a missing one.
            if (isPlainReadableFile(source) && input.open(QIODevice::ReadOnly)) {
                // The constructor takes the file's modification time but not its mode, which is
                // why the permissions are set by a second call.
                QuaZipNewInfo info(file.nameInZip, file.absolutePath);
                info.setFilePermissions(file.absolutePath);
                QuaZipFile entry(&zip);
                openEntry(entry, info);
                while (!input.atEnd()) {
                    checkInterrupted();
                    buffer = input.read(kZipReadChunk);
                    if (buffer.isEmpty() && input.error() != QFile::NoError)
                        throw ZipWriteError(QStringLiteral("cannot read %1: %2").arg(file.nameInZip, input.errorString()));
                    // An empty read without an error means the file ended early, for example
                    // because it was shortened meanwhile; the entry keeps what was read.
                    if (buffer.isEmpty())
                        break;
                    writeAll(entry, buffer.constData(), buffer.size());
                }
                closeEntry(entry);
                ++added;
            }
            // With three files of which one is missing, the last progress says 3 of 3 and the
            // completion says 2 added.
            reply({{QStringLiteral("type"), QStringLiteral("progress")},
                   {QStringLiteral("done"), i + 1},
                   {QStringLiteral("total"), total}});
        }

        // Closing writes the zip's central directory, without which the archive cannot be read, so
        // its error is checked before the rename.
        zip.close();
        if (zip.getZipError() != UNZ_OK)
            throw ZipWriteError(QStringLiteral("cannot close the archive (zip error %1)").arg(zip.getZipError()));
        std::error_code renameError;
        // Replaces an existing output, which QFile::rename would refuse to do.
        std::filesystem::rename(QFile::encodeName(partPath).toStdString(),
                                QFile::encodeName(request.outputPath).toStdString(), renameError);
        if (renameError)
            throw ZipWriteError(QStringLiteral("cannot move the archive into place: ") +
                                QString::fromStdString(renameError.message()));
        reply({{QStringLiteral("type"), QStringLiteral("complete")}, {QStringLiteral("added"), added}});
    } catch (const std::exception &error) {
        // An entry still open at the throw has already been closed by its destructor. The archive
        // is closed before the removal because some platforms refuse to delete an open file.
        if (zip.isOpen())
            zip.close();
        QFile::remove(partPath);
        reply({{QStringLiteral("type"), QStringLiteral("error")},
               {QStringLiteral("message"), QString::fromUtf8(error.what())}});
    }
}

} // namespace tovrin
