/*
 * Converts attachment values to and from their database rows and classifies them by file name. The
 * extension rule is left to AttachmentUsecases, and isImage builds on it, so both give answers
 * from the name alone without opening the stored file.
 */
#include "features/tasks/domain/task_attachment.h"

#include "features/tasks/domain/attachment_usecases.h"

namespace tovrin {

QString TaskAttachment::extension() const { return AttachmentUsecases::extensionOf(m_f.fileName); }

bool TaskAttachment::isImage() const {
    // Entries are lower case to match what extension() returns: "Photo.JPG" counts as an image, a
    // name without an extension does not.
    static const QStringList kImages{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("webp")};
    return kImages.contains(extension());
}

TaskAttachment TaskAttachment::fromRecord(const db::TaskAttachmentRecord &record) {
    return TaskAttachment({.id = record.id,
                           .taskId = record.taskId,
                           .fileName = record.fileName,
                           .relativePath = record.relativePath,
                           .sizeBytes = record.sizeBytes,
                           .createdAt = record.createdAt});
}

db::TaskAttachmentsCompanion TaskAttachment::toCompanion() const {
    // Values go in by position, unlike the named fields in fromRecord, so their order must follow
    // the parameters of insert.
    return db::TaskAttachmentsCompanion::insert(m_f.id, m_f.taskId, m_f.fileName, m_f.relativePath, m_f.sizeBytes,
                                                m_f.createdAt);
}

} // namespace tovrin
