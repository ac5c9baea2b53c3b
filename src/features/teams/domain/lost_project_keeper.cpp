/*
 * Packs the unsynced work and files of a project or record into a zip in the user's folder before
 * they leave this device. leave() serves a project whose access ended and forgets it afterwards;
 * the two keepBefore methods run ahead of a deletion and answer with nothing when it may go on, or
 * with a sentence saying why it must wait. Project archives are built by archive(), and every zip
 * reaches its final folder through place(). A folder that cannot be written is reported as
 * KeptProjectFolderError, which the keepBefore methods turn into that sentence.
 */
#include "features/teams/domain/lost_project_keeper.h"

#include "core/db/app_database.h"
#include "core/db/maintenance.h"
#include "core/sync/sync_held_usecases.h"
#include "core/utils/app_logger.h"
#include "core/utils/toast_sink.h"
#include "features/projects/domain/services/project_service.h"
#include "features/tasks/data/attachment_file_store.h"
#include "features/tasks/domain/attachment_usecases.h"
#include "features/tasks/domain/task_attachment_service.h"
#include "features/tasks/domain/task_export_usecases.h"
#include "features/tasks/domain/task_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

namespace tovrin {

LostProjectKeeper::LostProjectKeeper(Dependencies deps) : m_deps(std::move(deps)) {
    // Only the folder and the clock have stand-by values. Toasts may be left out, as each use
    // checks for them; the other dependencies are used unchecked and must be set.
    if (!m_deps.folder)
        m_deps.folder = &LostProjectKeeper::defaultFolder;
    if (!m_deps.clock)
        m_deps.clock = [] { return QDateTime::currentDateTime(); };
}

QString LostProjectKeeper::defaultFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty path when it cannot determine the location; without the fallback the
    // folder would become /Tovrin at the root.
    if (documents.isEmpty())
        documents = QDir::homePath();
    return documents + QStringLiteral("/Tovrin");
}

QString LostProjectKeeper::sentence(const QString &projectName, const std::optional<QString> &kept) {
    QString text = u'\u201C' + projectName + QStringLiteral("\u201D left this device because your access to it ended");
    if (kept)
        text += QStringLiteral("; its unsynced changes and its files are kept in ") + *kept;
    return text + u'.';
}

QString LostProjectKeeper::deletedSentence(const QString &projectName, const QString &kept) {
    return u'\u201C' + projectName +
           QStringLiteral("\u201D was deleted from the account, so it left this device; what it held that the account did "
                          "not delete, and its files, are kept in ") +
           kept + u'.';
}

QString LostProjectKeeper::deletionWaits(const QString &folder) {
    return QStringLiteral("It was deleted from the account, but what it held that the account did not delete, and its "
                          "files, could not be kept in ") +
           folder + QStringLiteral(", so it stays here until they can be.");
}

// Given `work`, packs exactly the copies and files it lists; without it, reads the project's
// unsynced records and all its attachments itself. The result has no project when the id is
// unknown, and no kept path when there was nothing to pack.
QCoro::Task<LostProjectKeeper::Archived> LostProjectKeeper::archive(QString projectId, std::optional<SyncKeptWork> work) {
    // A local share in the database keeps it alive while this coroutine is suspended.
    const std::shared_ptr<db::AppDatabase> database = m_deps.database;
    auto finding = m_deps.projects->findById(projectId);
    Archived out{co_await finding, std::nullopt};
    if (!out.project)
        co_return out;
    const Project &project = *out.project;
    QJsonArray unsynced;
    QList<ZipFileEntry> files;
    if (work) {
        for (const SyncKeptCopy &copy : std::as_const(work->copies))
            unsynced.append(QJsonObject{{QStringLiteral("kind"), copy.kind}, {QStringLiteral("clientId"), copy.clientId},
                                        {QStringLiteral("data"), copy.data}});
        for (const SyncKeptFile &f : std::as_const(work->files))
            files.append({f.fileName, f.relativePath});
    } else {
        auto reading = database->read([projectId](db::Connection &c) { return db::unsyncedRecordsOfProject(c, projectId); });
        unsynced = co_await reading;
        auto listing = m_deps.attachments->everything(projectId);
        const QList<TaskAttachment> attachments = co_await listing;
        for (const TaskAttachment &a : attachments)
            files.append({a.fileName(), a.relativePath()});
    }
    // The task export alone is no reason for an archive: with no unsynced records and no files,
    // `kept` stays empty.
    if (unsynced.isEmpty() && files.isEmpty())
        co_return out;

    // Made first: while it cannot be, every later try would pack the files for nothing.
    const QString folder = m_deps.folder();
    if (!QDir().mkpath(folder))
        throw KeptProjectFolderError(project.name(), QDir::toNativeSeparators(folder));
    const QDateTime now = m_deps.clock();
    auto fetching = m_deps.tasks->fetchByProject(projectId);
    const QList<Task> tasks = co_await fetching;
    const ExportManifest manifest = ProjectFileExportUsecases::manifest(tasks, now, std::nullopt, std::nullopt, {},
                                                                        project.key(), project.name());
    // The task export goes into every project archive, but unsynced-changes.json only when there
    // are such records, so an archive made for files alone lacks it.
    QList<ZipTextEntry> texts{{manifest.fileName, manifest.text}};
    if (!unsynced.isEmpty())
        texts.append({QStringLiteral("unsynced-changes.json"),
                      QString::fromUtf8(QJsonDocument(unsynced).toJson(QJsonDocument::Indented))});
    // A project with key GAR gets a name starting "gar-left-", then the date and time. The time is
    // written without colons, which Windows does not allow in file names.
    const QString zipName = AttachmentUsecases::safeEntryName(
        project.key().toLower() + QStringLiteral("-left-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) +
        QStringLiteral(".zip"));
    auto packing = m_deps.files->zip(files, zipName, {}, texts);
    const ZipResult packed = co_await packing;
    out.kept = place(packed, zipName, project.name());
    co_return out;
}

// Takes over the packed file: on success it is moved to the folder, and on either failure it is
// deleted before the throw, so no stray zip stays behind. The returned path has native separators
// because it is shown to the user.
QString LostProjectKeeper::place(const ZipResult &packed, const QString &zipName, const QString &name) {
    const QString folder = m_deps.folder();
    // Needed even though archive() made the folder earlier: it may have gone while packing, and
    // keepBeforeRecordDeletion() comes here without having made it.
    if (!QDir().mkpath(folder)) {
        QFile::remove(packed.file);
        throw KeptProjectFolderError(name, QDir::toNativeSeparators(folder));
    }
    QString target = folder + u'/' + zipName;
    // Names are exact only to the second, so two can clash: when x.zip exists, x-2.zip is tried,
    // then x-3.zip.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = folder + u'/' + QFileInfo(zipName).completeBaseName() + u'-' + QString::number(n) + QStringLiteral(".zip");
    // QFile::rename does not overwrite, so a file that took the name after the check above makes
    // this fail rather than be lost.
    if (!QFile::rename(packed.file, target)) {
        QFile::remove(packed.file);
        throw KeptProjectFolderError(name, QDir::toNativeSeparators(folder));
    }
    return QDir::toNativeSeparators(target);
}

QString LostProjectKeeper::recordDeletedSentence(const SyncKeptWork &work, const QString &kept) {
    // Counted by what they are, in the order first met: "2 checklist items and 1 attached file".
    QStringList nouns;
    // The hash has no order of its own, so `nouns` remembers which came first.
    QHash<QString, int> counts;
    const auto count = [&](const QString &noun) {
        if (!counts.contains(noun))
            nouns << noun;
        ++counts[noun];
    };
    for (const SyncKeptCopy &copy : work.copies)
        count(SyncHeldUsecases::nounOf(copy.kind));
    for (qsizetype i = 0; i < work.files.size(); ++i)
        count(QStringLiteral("attached file"));
    QStringList parts;
    for (const QString &noun : std::as_const(nouns))
        parts << QString::number(counts.value(noun)) + u' ' + noun + (counts.value(noun) == 1 ? QString() : QStringLiteral("s"));
    // takeLast() must not be called on an empty list, so the work has to hold at least one copy or
    // file; the caller returns early when it is empty.
    const QString last = parts.takeLast();
    // The last part was taken off first: a, b and c read "a, b and c", and a alone stays "a".
    const QString listed = parts.isEmpty() ? last : parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    // A record with a blank name is called by its kind instead of standing as empty quotes.
    const QString deleted = work.deletedName.trimmed().isEmpty()
                                ? QStringLiteral("A ") + SyncHeldUsecases::nounOf(work.deletion.kind)
                                : u'\u201C' + work.deletedName.trimmed() + u'\u201D';
    return deleted + QStringLiteral(" was deleted from the account; what it held that the account did not delete (") + listed + QStringLiteral(") is kept in ") +
           kept + u'.';
}

QString LostProjectKeeper::recordDeletionWaits(const QString &folder) {
    return QStringLiteral("It was deleted from the account, but this device's unsynced work in it could not be kept in ") + folder +
           QStringLiteral(", so it stays here until it can be.");
}

QCoro::Task<std::optional<QString>> LostProjectKeeper::keepBeforeRecordDeletion(SyncKeptWork work) {
    if (work.isEmpty())
        co_return std::nullopt;
    auto finding = m_deps.projects->findById(work.projectId);
    // The project serves only to name the zip, so an unknown one is no obstacle: the name then
    // starts with "tovrin".
    const std::optional<Project> project = co_await finding;
    QJsonArray unsynced;
    for (const SyncKeptCopy &copy : std::as_const(work.copies))
        unsynced.append(QJsonObject{{QStringLiteral("kind"), copy.kind}, {QStringLiteral("clientId"), copy.clientId},
                                    {QStringLiteral("data"), copy.data}});
    // Here unsynced-changes.json is an object that also names the deleted record, while archive()
    // writes a bare list under the same file name; a reader of these files must expect both.
    const QJsonObject content{{QStringLiteral("deletedFromAccount"),
                               QJsonObject{{QStringLiteral("kind"), work.deletion.kind},
                                           {QStringLiteral("clientId"), work.deletion.clientId},
                                           {QStringLiteral("name"), work.deletedName}}},
                              {QStringLiteral("unsyncedChanges"), unsynced}};
    QList<ZipFileEntry> files;
    for (const SyncKeptFile &f : std::as_const(work.files))
        files.append({f.fileName, f.relativePath});
    const QString zipName = AttachmentUsecases::safeEntryName(
        (project ? project->key().toLower() : QStringLiteral("tovrin")) + QStringLiteral("-kept-") +
        m_deps.clock().toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".zip"));
    auto packing = m_deps.files->zip(files, zipName, {},
                                     {{QStringLiteral("unsynced-changes.json"), QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Indented))}});
    const ZipResult packed = co_await packing;
    QString kept;
    // Only placing the zip is covered: an exception thrown while packing goes on to the caller and
    // is not turned into a waiting sentence.
    try {
        kept = place(packed, zipName, work.deletedName);
    } catch (const KeptProjectFolderError &e) {
        AppLogger::warn(QStringLiteral("A record deleted from the account stays: the archive of its unsynced work could not be written"));
        co_return recordDeletionWaits(e.folder());
    }
    AppLogger::info(QStringLiteral("A record deleted from the account took unsynced work with it; that work was kept"));
    if (m_deps.toasts)
        m_deps.toasts->showInfoInFull(recordDeletedSentence(work, kept));
    co_return std::nullopt;
}

QCoro::Task<void> LostProjectKeeper::leave(QString projectId) {
    // Archiving has to finish before forgetProject(), since it reads the project, its tasks and
    // its records. If it throws, the forgetting is not reached and the project stays on the
    // device.
    auto archiving = archive(projectId);
    const Archived archived = co_await archiving;
    auto forgetting = m_deps.database->forgetProject(projectId);
    co_await forgetting;
    // An unknown project is still forgotten above, but there is no name to tell the user.
    if (archived.project) {
        const QString text = sentence(archived.project->name(), archived.kept);
        AppLogger::info(QStringLiteral("A project left this device: access ended"));
        // The archive's path is what the user needs from this toast: it is shown whole.
        if (m_deps.toasts && archived.kept)
            m_deps.toasts->showInfoInFull(text);
        else if (m_deps.toasts)
            m_deps.toasts->showInfo(text);
    }
}

QCoro::Task<std::optional<QString>> LostProjectKeeper::keepBeforeDeletion(SyncKeptWork work) {
    Archived archived;
    try {
        // Copied out first: in a single call the move of `work` could happen before its id is
        // read, as the order of arguments is not fixed.
        const QString projectId = work.deletion.clientId;
        auto archiving = archive(projectId, std::move(work));
        archived = co_await archiving;
    } catch (const KeptProjectFolderError &e) {
        AppLogger::warn(QStringLiteral("A project deleted from the account stays: its archive could not be written"));
        co_return deletionWaits(e.folder());
    }
    // With nothing kept there is no toast, yet the answer below still lets the deletion go on.
    if (archived.project && archived.kept) {
        AppLogger::info(QStringLiteral("A project deleted from the account left this device; its unsynced work was kept"));
        if (m_deps.toasts)
            m_deps.toasts->showInfoInFull(deletedSentence(archived.project->name(), *archived.kept));
    }
    co_return std::nullopt;
}

} // namespace tovrin
