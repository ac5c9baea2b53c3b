/*
 * Copies a given file into the file store and records a row for it, and later finds, deletes or
 * shares those copies. The store holds the bytes and the repository the rows; a row reaches its
 * copy through the relative path the store returned. Attaching writes the copy first and the row
 * second, because the row needs that path, while removing takes the row first, so a failure midway
 * leaves no row pointing at nothing. A single share offers a renamed copy, and the two group
 * shares meet in packAndShare, which zips first.
 */
#include "features/tasks/domain/task_attachment_service.h"

#include "core/utils/app_logger.h"
#include "features/tasks/domain/attachment_usecases.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace tovrin {

namespace {

const QString kNotSaved = QStringLiteral("That file could not be saved.");
const QString kNotPackaged = QStringLiteral("Those files could not be packaged. Try sharing them one at a time.");

QString describe(const std::exception &error) { return QString::fromUtf8(error.what()); }

// Keeps the extension and cuts the stem so the name fits the column.
QString fitted(const QString &name) {
    if (name.size() <= TaskAttachmentService::kMaxFileNameLength)
        return name;
    const QString extension = AttachmentUsecases::extensionOf(name);
    // The tail's letters come from the name, not from extensionOf's result, so the file keeps its
    // own spelling of the extension. A 300-character name ending in .pdf has a 4-character tail
    // and a 251-character stem, 255 in all.
    const QString tail = extension.isEmpty() ? QString() : QStringLiteral(".") + name.right(extension.size());
    QString stem = name.left(TaskAttachmentService::kMaxFileNameLength - tail.size());
    // The cut can fall between the two halves of a surrogate pair. The lone first half would be
    // invalid UTF-16, so it goes too and the name ends up one shorter.
    if (!stem.isEmpty() && stem.back().isHighSurrogate())
        stem.chop(1);
    return stem + tail;
}

} // namespace

TaskAttachmentService::TaskAttachmentService(std::shared_ptr<TaskAttachmentRepository> repository,
                                             std::shared_ptr<AttachmentFileStore> files,
                                             std::shared_ptr<ShareSheet> share, IdGenerator newId, Clock clock)
    : m_repository(std::move(repository)), m_files(std::move(files)), m_share(std::move(share)),
      m_newId(std::move(newId)), m_clock(std::move(clock)) {
    // An empty std::function would throw when called, so both defaults are filled in here and
    // later calls need no check.
    if (!m_newId)
        m_newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

QCoro::Task<TaskAttachmentService::AttachResult> TaskAttachmentService::attach(QString fileName, QString sourceFile,
                                                                               QString taskId, QString taskKey) {
    const QString name = fitted(AttachmentUsecases::shareNameFor(fileName, taskKey));
    const QFileInfo source(sourceFile);
    if (!source.exists())
        co_return AttachResult{std::nullopt, kNotSaved};
    // The check sees the name as given, not the shortened one, and runs before an id or a copy
    // exists, so a refusal leaves nothing to undo.
    if (const std::optional<QString> reason = AttachmentUsecases::rejectionReason(fileName, source.size()))
        co_return AttachResult{std::nullopt, reason};
    const QString id = m_newId();
    AttachmentFileStore::StoredCopy copy;
    try {
        copy = co_await m_files->store(id, name, sourceFile, taskId);
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Attaching a file failed: ") + describe(error));
        co_return AttachResult{std::nullopt, kNotSaved};
    }
    // Size and path come from the store's result, so the row describes the copy and not the
    // source, which may change meanwhile.
    const TaskAttachment attachment({.id = id,
                                     .taskId = taskId,
                                     .fileName = name,
                                     .relativePath = copy.relativePath,
                                     .sizeBytes = copy.bytes,
                                     .createdAt = m_clock()});
    // co_await is not allowed inside a catch handler, so the handler only logs and this flag
    // carries the outcome to the cleanup below it.
    bool recorded = false;
    try {
        co_await m_repository->add(attachment);
        recorded = true;
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Recording an attached file failed: ") + describe(error));
    }
    if (recorded)
        co_return AttachResult{attachment, std::nullopt};
    // No row, no copy: an orphan file would never be seen again.
    try {
        co_await m_files->remove(copy.relativePath);
    } catch (const std::exception &cleanup) {
        AppLogger::warn(QStringLiteral("Removing an unrecorded copy failed: ") + describe(cleanup));
    }
    co_return AttachResult{std::nullopt, kNotSaved};
}

QCoro::Task<void> TaskAttachmentService::remove(TaskAttachment attachment) {
    // The row goes first: were the file deleted first and this call then failed, the list would
    // keep an attachment that cannot be opened. A failed file delete is only logged, as the row is
    // already gone by then.
    co_await m_repository->remove(attachment.id());
    try {
        co_await m_files->remove(attachment.relativePath());
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Deleting an attached file failed: ") + describe(error));
    }
}

QCoro::Task<std::optional<QString>> TaskAttachmentService::resolvePath(TaskAttachment attachment) {
    const std::optional<QString> path = co_await m_files->absolutePath(attachment.relativePath());
    // A stored path alone proves nothing, since the file may have gone from disk; isFile also
    // turns away a folder of that name.
    if (path && QFileInfo(*path).isFile())
        co_return path;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TaskAttachmentService::shareOne(TaskAttachment attachment,
                                                                    std::optional<QRectF> origin) {
    std::optional<QString> path;
    try {
        path = co_await resolvePath(attachment);
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Finding an attached file failed: ") + describe(error));
    }
    if (!path)
        co_return QStringLiteral("That file is no longer on this device.");
    try {
        // The stored copy is named by its id; the receiver gets the name the user sees.
        const QString copy = co_await m_files->copyForSharing(attachment.relativePath(), attachment.fileName());
        // MatchExtension decides by the file name alone and does not read the content, so the type
        // follows the extension the copy was given.
        const QString mime = QMimeDatabase().mimeTypeForFile(copy, QMimeDatabase::MatchExtension).name();
        QList<SharedFile> files{SharedFile{copy, mime}};
        const QString subject = attachment.fileName();
        const bool offered = co_await m_share->shareFiles(std::move(files), subject, origin);
        if (offered)
            co_return std::nullopt;
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Sharing a file failed: ") + describe(error));
    }
    co_return QStringLiteral("That file could not be shared.");
}

QCoro::Task<std::optional<QString>> TaskAttachmentService::shareAll(QList<TaskAttachment> attachments,
                                                                    Progress progress, QString name,
                                                                    std::optional<QRectF> origin, QString taskKey) {
    // Stops before packAndShare, whose sentence for zero added files speaks of missing ones and
    // would mislead here.
    if (attachments.isEmpty())
        co_return QStringLiteral("There is nothing to share.");
    const QString zipName = AttachmentUsecases::zipNameFor(name, taskKey);
    const QString subject = taskKey + QStringLiteral(" files");
    const std::optional<QString> error =
        co_await packAndShare(std::move(attachments), zipName, QList<ZipTextEntry>(), std::move(progress), subject, origin);
    co_return error;
}

QCoro::Task<std::optional<QString>> TaskAttachmentService::shareProjectSelection(
    QString projectName, QString selectionLabel, QList<TaskAttachment> attachments, QString text,
    QString textFileName, Progress progress, std::optional<QRectF> origin) {
    // An empty selection ends here even when there is text, so the text is not sent on its own.
    if (attachments.isEmpty())
        co_return QStringLiteral("There are no files in that selection.");
    // The text entry's name is cleaned before packAndShare sees it, because there it goes both
    // into the archive and into the reserved names as it stands.
    QList<ZipTextEntry> textEntries{ZipTextEntry{AttachmentUsecases::safeEntryName(textFileName), text}};
    const QString zipName = AttachmentUsecases::zipNameFor(projectName, selectionLabel);
    const QString subject = projectName + QStringLiteral(" files");
    const std::optional<QString> error =
        co_await packAndShare(std::move(attachments), zipName, std::move(textEntries), std::move(progress), subject, origin);
    co_return error;
}

QCoro::Task<std::optional<QString>> TaskAttachmentService::packAndShare(QList<TaskAttachment> attachments,
                                                                        QString zipName,
                                                                        QList<ZipTextEntry> textEntries,
                                                                        Progress progress, QString subject,
                                                                        std::optional<QRectF> origin) {
    // Names from data never reach the archive unchecked: an entry like "../x" or "C:\x" would
    // land outside the folder it is unpacked into.
    QStringList safeNames;
    for (const TaskAttachment &attachment : attachments)
        safeNames.append(AttachmentUsecases::safeEntryName(attachment.fileName()));
    // The text entries' names are passed on as taken, so that an attachment called tasks.txt does
    // not clash with a text entry tasks.txt.
    QSet<QString> reserved;
    for (const ZipTextEntry &text : textEntries)
        reserved.insert(text.nameInZip);
    // Names are made unique after cleaning, since cleaning can turn two different names into the
    // same one.
    const QStringList names = AttachmentUsecases::uniqueNames(safeNames, reserved);
    QList<ZipFileEntry> entries;
    for (qsizetype i = 0; i < attachments.size(); ++i)
        entries.append({names.at(i), attachments.at(i).relativePath()});
    try {
        const ZipResult result = co_await m_files->zip(entries, zipName, std::move(progress), textEntries);
        // Only a count of zero stops the share; if some files were added, the archive goes out
        // with those.
        if (result.added == 0)
            co_return QStringLiteral("None of those files are on this device any more.");
        QList<SharedFile> files{SharedFile{result.file, QStringLiteral("application/zip")}};
        const bool offered = co_await m_share->shareFiles(std::move(files), subject, origin);
        if (offered)
            co_return std::nullopt;
        AppLogger::warn(QStringLiteral("The share sheet refused the archive."));
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("Packaging attachments failed: ") + describe(error));
    }
    co_return kNotPackaged;
}

QCoro::Task<QList<TaskAttachment>> TaskAttachmentService::everything(QString projectId) {
    co_return co_await m_repository->fetchAllWithTasks(projectId);
}

std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> TaskAttachmentService::watchForTask(QString taskId) {
    return m_repository->watchForTask(taskId);
}

} // namespace tovrin
