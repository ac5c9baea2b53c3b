/*
 * Keeps private copies of attached files under the application folder, and makes share copies and
 * zip archives in the export folder. Stored relative paths pass through ownPath, which checks
 * their form and refuses links, before a file is opened, deleted or archived. Copying bytes and
 * zipping run on other threads while the coroutine waits; creating, checking and deleting folders
 * happens on the calling thread. The threads hand failures back as text, which the waiting
 * coroutine throws as AttachmentFileError.
 */
#include "features/tasks/data/attachment_file_store.h"

#include "core/database/app_data_directory.h"
#include "core/utils/app_logger.h"
#include "features/tasks/data/task_export_file_store.h"
#include "features/tasks/domain/attachment_usecases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroSignal>

#include <memory>

namespace tovrin {

namespace {

const QString kFolder = QStringLiteral("attachments");
// Files are copied in pieces of 1 MiB (1 << 20 = 1,048,576 bytes) instead of being read into
// memory whole.
constexpr qint64 kChunk = 1 << 20;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
// On Unix a folder needs the execute bit as well, or its owner could not reach the files inside.
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The path of one of our copies, or nothing when the relative path is not ours or a link on
// the way could lead elsewhere.
std::optional<QString> ownPath(const QString &root, const QString &relativePath) {
    if (!AttachmentFileStore::isOwnRelativePath(relativePath))
        return std::nullopt;
    // The pattern has guaranteed three parts, so at(1) is the task id: "attachments/t1/a.png"
    // splits into "attachments", "t1" and "a.png".
    const QStringList parts = relativePath.split(u'/');
    const QString folder = root + u'/' + kFolder;
    const QString taskFolder = folder + u'/' + parts.at(1);
    const QString path = root + u'/' + relativePath;
    // Each level below the root is tested, not the root itself. A path that does not exist yet is
    // no link and passes, which store needs for its new target.
    for (const QString &step : {folder, taskFolder, path}) {
        if (QFileInfo(step).isSymLink())
            return std::nullopt;
    }
    return path;
}

// An empty error means success; only then does bytes hold the size copied.
struct CopyOutcome {
    qint64 bytes = 0;
    QString error;
};

// Writes through QSaveFile, which fills a temporary file and gives it the target's name only on
// commit. A return before that discards the temporary file, so no partial copy shows up under the
// final name.
CopyOutcome copyCapped(const QString &source, const QString &target) {
    const QFileInfo info(source);
    // Pipes, devices and folders pass a size check but are no file to keep.
    if (!info.isFile())
        return {0, QStringLiteral("not a regular file: ") + source};
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        return {0, QStringLiteral("cannot read ") + source + QStringLiteral(": ") + input.errorString()};
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return {0, QStringLiteral("cannot write ") + target + QStringLiteral(": ") + output.errorString()};
    qint64 total = 0;
    while (true) {
        const QByteArray chunk = input.read(kChunk);
        // An empty read means either the end of the file or a failure, and only error() tells them
        // apart. Without the check a failed read would be committed as a shortened copy.
        if (chunk.isEmpty()) {
            if (input.error() != QFile::NoError)
                return {0, QStringLiteral("cannot read ") + source + QStringLiteral(": ") + input.errorString()};
            break;
        }
        // Counted before the piece is written, so the piece that crosses the limit is not written.
        // A total of exactly kMaxBytes is still accepted.
        total += chunk.size();
        // The file grew after its size was checked.
        if (total > AttachmentUsecases::kMaxBytes)
            return {0, QStringLiteral("the file grew past the size limit: ") + source};
        if (output.write(chunk) != chunk.size())
            return {0, QStringLiteral("cannot write ") + target + QStringLiteral(": ") + output.errorString()};
    }
    if (!output.commit())
        return {0, QStringLiteral("cannot write ") + target + QStringLiteral(": ") + output.errorString()};
    QFile::setPermissions(target, kOwnerOnlyFile);
    return {total, {}};
}

// The host's end of the worker's messages; lives on the calling thread.
class ZipPort : public QObject {
    Q_OBJECT
public:
    explicit ZipPort(std::function<void(int, int)> progress) : m_progress(std::move(progress)) {}

    // Turns a worker message into a progress call or the final result. The first final message
    // wins and later ones are dropped, such as the empty exit notice that follows a "complete".
    void receive(const QVariant &message) {
        if (m_settled)
            return;
        // The exit notice is an invalid QVariant and ends up here, so it counts as a failure only
        // when no result came before it.
        if (message.typeId() != QMetaType::QVariantMap) {
            settle(std::nullopt, QStringLiteral("The archive could not be built."));
            return;
        }
        const QVariantMap map = message.toMap();
        const QString type = map.value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("progress")) {
            if (m_progress)
                m_progress(map.value(QStringLiteral("done")).toInt(), map.value(QStringLiteral("total")).toInt());
        } else if (type == QStringLiteral("complete")) {
            // Zero added files is still a success: m_added then holds 0, while a failure leaves it
            // without a value.
            settle(map.value(QStringLiteral("added")).toInt(), {});
        } else if (type == QStringLiteral("error")) {
            const QString text = map.value(QStringLiteral("message")).toString();
            settle(std::nullopt, text.isEmpty() ? QStringLiteral("zip failed") : text);
        } else {
            // An unknown type ends the wait as a failure at once.
            settle(std::nullopt, QStringLiteral("The archive could not be built."));
        }
    }

    bool isSettled() const { return m_settled; }
    std::optional<int> added() const { return m_added; }
    const QString &error() const { return m_error; }

signals:
    void settled();

private:
    // The result is stored before the signal goes out, because the signal is what resumes zip,
    // which then reads added() and error().
    void settle(std::optional<int> added, const QString &error) {
        m_settled = true;
        m_added = added;
        m_error = error;
        emit settled();
    }

    std::function<void(int, int)> m_progress;
    bool m_settled = false;
    std::optional<int> m_added;
    QString m_error;
};

// Stops the worker however the host leaves: after its result, on failure, or when the awaiting
// coroutine is dropped. The port outlives the thread, so the worker never posts to a dead object.
struct WorkerGuard {
    // Messages still queued for the port when it is destroyed are discarded by Qt.
    std::unique_ptr<ZipPort> port;
    std::unique_ptr<QThread> thread;
    ~WorkerGuard() {
        if (thread) {
            // This only asks the worker to stop; wait() then blocks the calling thread until the
            // worker function has returned and can no longer use the port.
            thread->requestInterruption();
            thread->wait();
        }
        thread.reset();
    }
};

} // namespace

AttachmentFileStore::AttachmentFileStore(AppDirectory appData, Directory exports)
    : m_appData(std::move(appData)), m_exports(std::move(exports)) {}

// Nothing is cached: the root is resolved and checked again on each call.
QCoro::Task<QString> AttachmentFileStore::appData() {
    QString root;
    if (m_appData)
        root = co_await m_appData();
    else
        root = co_await AppDataDirectory::resolve();
    // A relative root would put "attachments" wherever the program happens to run.
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        throw AttachmentFileError(QStringLiteral("the application folder is not an absolute path: ") + root);
    co_return root;
}

QString AttachmentFileStore::exportDirectory() const { return m_exports ? m_exports() : ExportDirectory::resolve(); }

bool AttachmentFileStore::isOwnRelativePath(const QString &relativePath) {
    // A dot is allowed only before the extension, so ".." cannot appear. "attachments/t_1/a1.pdf"
    // matches; "attachments/../a1.pdf" and "attachments/t_1/a1.PDF" do not, the latter because
    // extensions must be lower case.
    static const QRegularExpression kOwn(
        QStringLiteral("^attachments/[A-Za-z0-9_-]{1,64}/[A-Za-z0-9_-]{1,64}(\\.[a-z0-9]{1,16})?$"));
    return kOwn.match(relativePath).hasMatch();
}

QCoro::Task<AttachmentFileStore::StoredCopy> AttachmentFileStore::store(QString id, QString fileName, QString sourceFile,
                                                                        QString taskId) {
    const QString relativePath = AttachmentUsecases::directoryFor(taskId) + u'/' +
                                 AttachmentUsecases::storedNameFor(fileName, id);
    // The task id also names the folder created below, so it is checked by itself as well as
    // within the whole path, and both checks come before the disk is touched.
    if (!AttachmentUsecases::isSafePathSegment(taskId) || !isOwnRelativePath(relativePath))
        throw AttachmentFileError(QStringLiteral("not a path of ours: ") + relativePath);
    const QString root = co_await appData();
    const QString folder = root + u'/' + kFolder;
    const QString taskFolder = folder + u'/' + taskId;
    if (!QDir().mkpath(taskFolder))
        throw AttachmentFileError(QStringLiteral("cannot create ") + taskFolder);
    // Set on each store, so folders that existed before are narrowed too.
    QFile::setPermissions(folder, kOwnerOnlyFolder);
    QFile::setPermissions(taskFolder, kOwnerOnlyFolder);
    const std::optional<QString> target = ownPath(root, relativePath);
    if (!target)
        throw AttachmentFileError(QStringLiteral("a link stands in the way of ") + relativePath);
    // Built outside the await: GCC 12 destroys temporaries of an await expression twice.
    const QString targetPath = *target;
    // The lambda owns copies of both paths, so the running copy does not depend on this
    // coroutine's frame if the coroutine is dropped while it waits.
    auto copy = [sourceFile, targetPath] { return copyCapped(sourceFile, targetPath); };
    QFuture<CopyOutcome> copying = QtConcurrent::run(copy);
    const CopyOutcome outcome = co_await copying;
    if (!outcome.error.isEmpty())
        throw AttachmentFileError(outcome.error);
    co_return StoredCopy{relativePath, outcome.bytes};
}

// Checks form and links only; a path is also returned for a file that does not exist.
QCoro::Task<std::optional<QString>> AttachmentFileStore::absolutePath(QString relativePath) {
    const QString root = co_await appData();
    co_return ownPath(root, relativePath);
}

QCoro::Task<QString> AttachmentFileStore::copyForSharing(QString relativePath, QString name) {
    const QString root = co_await appData();
    const std::optional<QString> source = ownPath(root, relativePath);
    if (!source)
        throw AttachmentFileError(QStringLiteral("not a path of ours: ") + relativePath);
    // A fresh folder per call keeps equal names apart: two different attachments both shared as
    // "scan.pdf" do not overwrite each other.
    const QString folder = exportDirectory() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!QDir().mkpath(folder))
        throw AttachmentFileError(QStringLiteral("cannot create ") + folder);
    QFile::setPermissions(folder, kOwnerOnlyFolder);
    const QString targetPath = folder + u'/' + AttachmentUsecases::safeEntryName(name);
    const QString sourcePath = *source;
    auto copy = [sourcePath, targetPath] { return copyCapped(sourcePath, targetPath); };
    QFuture<CopyOutcome> copying = QtConcurrent::run(copy);
    const CopyOutcome outcome = co_await copying;
    if (!outcome.error.isEmpty())
        throw AttachmentFileError(outcome.error);
    co_return targetPath;
}

QCoro::Task<bool> AttachmentFileStore::exists(QString relativePath) {
    const std::optional<QString> path = co_await absolutePath(relativePath);
    // Also false for a path that is not ours, a link or a folder.
    co_return path && QFileInfo(*path).isFile();
}

QCoro::Task<void> AttachmentFileStore::remove(QString relativePath) {
    const std::optional<QString> path = co_await absolutePath(relativePath);
    // A file already gone is no error, so deleting twice is harmless. The task's folder stays,
    // even when this was its last file.
    if (path && QFileInfo::exists(*path) && !QFile::remove(*path))
        throw AttachmentFileError(QStringLiteral("cannot delete ") + *path);
}

// Attachments go first; when they cannot be deleted, this throws before the exports are touched.
QCoro::Task<void> AttachmentFileStore::clearAll() {
    const QString root = co_await appData();
    const QString folder = root + u'/' + kFolder;
    const QFileInfo info(folder);
    // A link is removed itself; what it points at is not ours to delete.
    if (info.isSymLink()) {
        QFile::remove(folder);
    } else if (info.exists() && !QDir(folder).removeRecursively()) {
        throw AttachmentFileError(QStringLiteral("cannot delete ") + folder);
    }
    try {
        ExportDirectory::removeFiles(exportDirectory());
    } catch (const ExportFileError &error) {
        // Rethrown as the store's own error type, so callers of the reset need to catch only one.
        throw AttachmentFileError(QString::fromUtf8(error.what()));
    }
}

// Runs synchronously, and an ExportFileError would pass to the caller untranslated, unlike in
// clearAll.
void AttachmentFileStore::removeExportsOlderThan(const QDateTime &before) {
    ExportDirectory::removeFiles(exportDirectory(), before);
}

QCoro::Task<int> AttachmentFileStore::removeFoldersExcept(QSet<QString> liveTaskIds, QDateTime readAt) {
    const QString root = co_await appData();
    const QString folder = root + u'/' + kFolder;
    // Behind a link the folders are not ours, so nothing is removed.
    if (QFileInfo(folder).isSymLink())
        co_return 0;
    int removed = 0;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // With ids read at 10:00:00, an unknown folder changed at 10:00:00 or later is kept, and a
        // later sweep with a newer readAt can still take it.
        if (liveTaskIds.contains(entry.fileName()) || entry.isSymLink() || entry.lastModified() >= readAt)
            continue;
        // The dummy file name "x" lets the path pattern judge the folder name: "t1" becomes
        // "attachments/t1/x" and passes, while "my notes" fails and that folder stays.
        if (!isOwnRelativePath(kFolder + u'/' + entry.fileName() + QStringLiteral("/x")))
            continue;
        // One folder that cannot be deleted is logged and left out of the count; the sweep goes on
        // with the rest.
        if (QDir(entry.filePath()).removeRecursively())
            ++removed;
        else
            AppLogger::warn(QStringLiteral("Could not delete the files of a removed task: ") + entry.fileName());
    }
    co_return removed;
}

QCoro::Task<ZipResult> AttachmentFileStore::zip(QList<ZipFileEntry> entries, QString zipName,
                                               std::function<void(int, int)> progress,
                                               QList<ZipTextEntry> textEntries) {
    // The name is joined to the export folder as it stands, so it must be one that safeEntryName
    // leaves unchanged.
    if (zipName != AttachmentUsecases::safeEntryName(zipName))
        throw AttachmentFileError(QStringLiteral("not a plain file name: ") + zipName);
    const QString root = co_await appData();
    ZipRequest request;
    request.outputPath = exportDirectory() + u'/' + zipName;
    for (const ZipTextEntry &text : textEntries)
        request.inlineEntries.append({text.nameInZip, text.text.toUtf8()});
    for (const ZipFileEntry &entry : entries) {
        // A path that is not ours is handed over empty, so the worker counts it as missing.
        request.files.append({ownPath(root, entry.relativePath).value_or(QString()), entry.nameInZip});
    }

    WorkerGuard guard;
    guard.port = std::make_unique<ZipPort>(std::move(progress));
    ZipPort *port = guard.port.get();
    // The thread works on its own copy of the request; the port is the only object it shares with
    // this coroutine.
    guard.thread.reset(QThread::create([request, port] {
        zipAttachmentsWorker(request, [port](const QVariantMap &message) {
            // Queued to the port's thread, so receive and the caller's progress function run
            // there, in the order sent. That thread needs a running event loop, or no result
            // arrives.
            QMetaObject::invokeMethod(port, [port, message] { port->receive(message); }, Qt::QueuedConnection);
        });
    }));
    // The worker's exit notice: a result that never came counts as a failure.
    QObject::connect(guard.thread.get(), &QThread::finished, port, [port] { port->receive(QVariant()); },
                     Qt::QueuedConnection);
    // Started only after the exit notice is connected, so even a worker that ends at once is
    // noticed. Its own messages were queued earlier and are handled before that notice.
    guard.thread->start();
    // Messages are handled by this thread's event loop, so none can settle the port between this
    // check and the wait.
    if (!port->isSettled())
        co_await qCoro(port, &ZipPort::settled);
    if (!port->added())
        throw AttachmentFileError(port->error());
    co_return ZipResult{*port->added(), request.outputPath};
}

} // namespace tovrin

#include "attachment_file_store.moc"
