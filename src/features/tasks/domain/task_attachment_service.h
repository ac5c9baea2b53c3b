/*
 * Sits between the callers that handle task files and three shared collaborators: the rows, the
 * stored copies and the share sheet. The coroutines take their arguments by value, so the values
 * stay alive across suspensions whatever happens to the caller's variables. The id and time
 * sources can be passed in, which makes results repeatable.
 */
#pragma once

#include "core/platform/share_sheet.h"
#include "features/tasks/data/attachment_file_store.h"
#include "features/tasks/domain/task_attachment_repository.h"

#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tovrin {

// Attaches, removes, resolves and shares the files of tasks. Every refusal and failure comes
// back as a sentence for the user; nothing is thrown.
class TaskAttachmentService {
public:
    using Progress = std::function<void(int, int)>;
    using IdGenerator = std::function<QString()>;
    using Clock = std::function<QDateTime()>;
    using AttachResult = std::pair<std::optional<TaskAttachment>, std::optional<QString>>;

    // Both functions may be left empty; the constructor then fills in random UUIDs and the system
    // clock.
    TaskAttachmentService(std::shared_ptr<TaskAttachmentRepository> repository,
                          std::shared_ptr<AttachmentFileStore> files, std::shared_ptr<ShareSheet> share,
                          IdGenerator newId = {}, Clock clock = {});

    // Exactly one half of the result is set: the recorded attachment, or the sentence to show.
    QCoro::Task<AttachResult> attach(QString fileName, QString sourceFile, QString taskId, QString taskKey);
    QCoro::Task<void> remove(TaskAttachment attachment);
    // Nothing when the store gives no path or no file is there now.
    QCoro::Task<std::optional<QString>> resolvePath(TaskAttachment attachment);
    // Returns nothing once the sheet has taken the file, otherwise the sentence to show; the same
    // holds for shareAll and shareProjectSelection.
    QCoro::Task<std::optional<QString>> shareOne(TaskAttachment attachment, std::optional<QRectF> origin);
    QCoro::Task<std::optional<QString>> shareAll(QList<TaskAttachment> attachments, Progress progress, QString name,
                                                 std::optional<QRectF> origin, QString taskKey);
    QCoro::Task<std::optional<QString>> shareProjectSelection(QString projectName, QString selectionLabel,
                                                              QList<TaskAttachment> attachments, QString text,
                                                              QString textFileName, Progress progress,
                                                              std::optional<QRectF> origin);
    QCoro::Task<QList<TaskAttachment>> everything(QString projectId);
    std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> watchForTask(QString taskId);

    // The stored file name's limit; longer names lose the end of their stem.
    static constexpr int kMaxFileNameLength = 255;

private:
    // Shared end of shareAll and shareProjectSelection; expects a non-empty list and text entry
    // names that are already cleaned.
    QCoro::Task<std::optional<QString>> packAndShare(QList<TaskAttachment> attachments, QString zipName,
                                                     QList<ZipTextEntry> textEntries, Progress progress,
                                                     QString subject, std::optional<QRectF> origin);

    std::shared_ptr<TaskAttachmentRepository> m_repository;
    std::shared_ptr<AttachmentFileStore> m_files;
    std::shared_ptr<ShareSheet> m_share;
    IdGenerator m_newId;
    Clock m_clock;
};

} // namespace tovrin
