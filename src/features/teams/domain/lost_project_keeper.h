#pragma once

#include "core/sync/sync_local_repository.h"
#include "features/projects/domain/project.h"

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tovrin {

namespace db {
class AppDatabase;
}
class AttachmentFileStore;
struct ZipResult;
class ProjectService;
class TaskAttachmentService;
class TaskService;
class ToastSink;

// What must be kept of a project that leaves could not be written to the folder for kept
// projects: the project stays where it is.
class KeptProjectFolderError : public std::runtime_error {
public:
    KeptProjectFolderError(QString projectName, QString folder)
        : std::runtime_error("what a project that leaves must keep could not be written to its folder"),
          m_projectName(std::move(projectName)), m_folder(std::move(folder)) {}
    const QString &projectName() const { return m_projectName; }
    const QString &folder() const { return m_folder; }

private:
    QString m_projectName;
    QString m_folder;
};

// Takes a project the user lost access to off this device. What only this device holds of it
// (changes the account does not have yet, and attached files, which never sync) is first packed
// into one archive in a folder the user keeps; then the project is forgotten, and the user is
// told in one sentence.
class LostProjectKeeper {
public:
    struct Dependencies {
        std::shared_ptr<db::AppDatabase> database;
        std::shared_ptr<ProjectService> projects;
        std::shared_ptr<TaskService> tasks;
        std::shared_ptr<TaskAttachmentService> attachments;
        std::shared_ptr<AttachmentFileStore> files;
        std::shared_ptr<ToastSink> toasts;
        // Where archives are kept; empty: "Tovrin" in the user's documents folder.
        std::function<QString()> folder;
        std::function<QDateTime()> clock;
    };

    explicit LostProjectKeeper(Dependencies deps);

    // Fails, leaving the project where it is, when what must be kept cannot be written (with
    // KeptProjectFolderError when the folder cannot take it).
    QCoro::Task<void> leave(QString projectId);

    // Before a deletion of the project pulled from the account is written: what it would take
    // that the account did not delete (`work`: each such row whole, and the attached files) is
    // packed into an archive the same way, and the user is told where; the deletion then removes
    // the project. Nothing is written or told when there is nothing to keep. Answers nothing when
    // the deletion may go ahead, or the sentence it waits with (the archive could not be written).
    QCoro::Task<std::optional<QString>> keepBeforeDeletion(SyncKeptWork work);

    // Before a pulled deletion of a record (a task, a tag, a scope, a version) that would take
    // this device's unsynced work with it: that work and the attached files are packed into an
    // archive in the same folder, and the user is told what and where. Answers nothing once
    // written, or the sentence the deletion waits with.
    QCoro::Task<std::optional<QString>> keepBeforeRecordDeletion(SyncKeptWork work);

    // The sentence the user reads; `kept` is the archive's path when one was written.
    static QString sentence(const QString &projectName, const std::optional<QString> &kept);
    static QString deletedSentence(const QString &projectName, const QString &kept);
    static QString deletionWaits(const QString &folder);
    // "“Fix login” was deleted from the account; what it held that the account did not delete (2
    // checklist items and 1 attached file) is kept in …".
    static QString recordDeletedSentence(const SyncKeptWork &work, const QString &kept);
    static QString recordDeletionWaits(const QString &folder);
    static QString defaultFolder();

private:
    struct Archived {
        std::optional<Project> project;
        // The archive's path; nothing when there was nothing to keep.
        std::optional<QString> kept;
    };
    // Packs what only this device has of the project into the folder for kept projects: the
    // rows and files of `work` when given, else its changes the account does not have and its files.
    QCoro::Task<Archived> archive(QString projectId, std::optional<SyncKeptWork> work = std::nullopt);
    // Moves a packed archive into the folder for kept work under a free name; its path. Throws
    // KeptProjectFolderError naming `name` when the folder cannot take it.
    QString place(const ZipResult &packed, const QString &zipName, const QString &name);

    Dependencies m_deps;
};

} // namespace tovrin
