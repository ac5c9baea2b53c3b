#pragma once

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

    // The sentence the user reads; `kept` is the archive's path when one was written.
    static QString sentence(const QString &projectName, const std::optional<QString> &kept);
    static QString defaultFolder();

private:
    Dependencies m_deps;
};

} // namespace tovrin
