/*
 * Holds a project's attachment list and the progress of a running share as one state value, which
 * is copied, altered and set again with a signal each time. load() fills the entries and the
 * status; share() reports its progress and a failure sentence through the same state. Both are
 * coroutines that can outlast the notifier, so they look at a shared flag after their wait before
 * touching members.
 */
#include "features/tasks/presentation/attachment_library_notifier.h"

#include "core/utils/app_logger.h"
#include "features/tasks/attachment_export_providers.h"

#include <QPointer>

namespace tovrin {

const ProviderFamily<QString, AttachmentLibraryNotifier> attachmentLibraryProvider{
    QStringLiteral("attachmentLibraryProvider"), [](ProviderContainer &c, const QString &projectId) {
        // Read by each opening of the export sheet, never once for the whole run.
        return std::make_shared<AttachmentLibraryNotifier>(c.get(taskAttachmentServiceProvider), projectId);
    }};

AttachmentLibraryNotifier::AttachmentLibraryNotifier(std::shared_ptr<TaskAttachmentService> service, QString projectId)
    : m_service(std::move(service)), m_projectId(std::move(projectId)) {}

// Coroutines and progress callbacks that still hold the flag learn from it that the members are
// gone.
AttachmentLibraryNotifier::~AttachmentLibraryNotifier() { *m_disposed = true; }

void AttachmentLibraryNotifier::setState(AttachmentLibraryState state) {
    m_state = std::move(state);
    emit stateChanged();
}

QCoro::Task<void> AttachmentLibraryNotifier::load() {
    // Locals live in the coroutine's frame, so they stay valid when the notifier is destroyed
    // during the wait.
    const std::shared_ptr<bool> disposed = m_disposed;
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    const QString projectId = m_projectId;
    QList<TaskAttachment> entries;
    bool loaded = false;
    try {
        entries = co_await service->everything(projectId);
        loaded = true;
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("The project's attached files could not be read: ") + QString::fromUtf8(error.what()));
    }
    if (*disposed)
        co_return;
    // Copied after the wait, not before it, so that the progress of a share begun meanwhile is
    // kept.
    AttachmentLibraryState next = m_state;
    // Entries are empty after a failed read too; `loaded` tells that case from a project without
    // files.
    next.status = !loaded ? ViewStatus::error : entries.isEmpty() ? ViewStatus::empty : ViewStatus::ready;
    next.entries = std::move(entries);
    setState(std::move(next));
}

QCoro::Task<void> AttachmentLibraryNotifier::share(QString selectionLabel, QList<TaskAttachment> attachments,
                                                   QString text, QString textFileName, QString projectName,
                                                   std::optional<QRectF> origin) {
    // A present zipProgress is the lock. It is set before the first wait and reset at the end,
    // after a caught exception as well, so that the next share can begin. Three attachments start
    // it at (0, 3).
    if (m_state.zipProgress || attachments.isEmpty())
        co_return;
    const std::shared_ptr<bool> disposed = m_disposed;
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    AttachmentLibraryState started = m_state;
    started.zipProgress = std::make_pair(0, int(attachments.size()));
    started.error.reset();
    setState(std::move(started));

    QPointer<AttachmentLibraryNotifier> self(this);
    auto progress = [self, disposed](int done, int total) {
        if (*disposed || !self)
            return;
        AttachmentLibraryState next = self->m_state;
        next.zipProgress = std::make_pair(done, total);
        self->setState(std::move(next));
    };
    std::optional<QString> error;
    try {
        error = co_await service->shareProjectSelection(projectName, selectionLabel, attachments, text, textFileName,
                                                        progress, origin);
    } catch (const std::exception &failure) {
        AppLogger::warn(QStringLiteral("Sharing a project's files failed: ") + QString::fromUtf8(failure.what()));
        error = QStringLiteral("Those files could not be packaged. Try sharing them one at a time.");
    }
    if (*disposed)
        co_return;
    AttachmentLibraryState finished = m_state;
    finished.zipProgress.reset();
    finished.error = error;
    setState(std::move(finished));
}

void AttachmentLibraryNotifier::clearError() {
    // Without an error no signal goes out. A listener that clears inside stateChanged is therefore
    // called once more, with the error gone.
    if (!m_state.error)
        return;
    AttachmentLibraryState next = m_state;
    next.error = std::nullopt;
    setState(next);
}

} // namespace tovrin
