#pragma once

#include "core/enums/shared_enums.h"
#include "core/providers/provider_container.h"
#include "features/tasks/domain/task_attachment_service.h"

#include <QObject>
#include <QRectF>

#include <memory>
#include <optional>
#include <utility>

namespace tovrin {

struct AttachmentLibraryState {
    ViewStatus status = ViewStatus::loading;
    // All attachments of the project's tasks, newest first.
    QList<TaskAttachment> entries{};
    // (done, total) while a selection is being packed and shared.
    std::optional<std::pair<int, int>> zipProgress{};
    // A sentence waiting to be shown.
    std::optional<QString> error{};
};

// The attached files of one project, for the export sheet, read again by each opening of the
// sheet (files come and go with their tasks). Lives as long as the state container, so a share
// outlives the sheet; one share at a time.
class AttachmentLibraryNotifier : public QObject {
    Q_OBJECT
public:
    AttachmentLibraryNotifier(std::shared_ptr<TaskAttachmentService> service, QString projectId);
    ~AttachmentLibraryNotifier() override;

    const AttachmentLibraryState &state() const { return m_state; }

    QCoro::Task<void> load();
    // Packs the attachments with the text and shares the archive. Does nothing while a share
    // runs or without attachments.
    QCoro::Task<void> share(QString selectionLabel, QList<TaskAttachment> attachments, QString text,
                            QString textFileName, QString projectName, std::optional<QRectF> origin);
    void clearError();

signals:
    void stateChanged();

private:
    void setState(AttachmentLibraryState state);

    std::shared_ptr<TaskAttachmentService> m_service;
    QString m_projectId;
    AttachmentLibraryState m_state;
    // Shared with running coroutines, which must not touch a notifier that is gone.
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

extern const ProviderFamily<QString, AttachmentLibraryNotifier> attachmentLibraryProvider;

} // namespace tovrin
