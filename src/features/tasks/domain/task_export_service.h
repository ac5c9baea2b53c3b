#pragma once

#include "core/platform/share_sheet.h"
#include "features/tasks/data/task_export_file_store.h"
#include "features/tasks/domain/task_export_usecases.h"

#include <functional>
#include <memory>

namespace tovrin {

// Writes a project's task text into the export folder and offers it to the share sheet.
class TaskExportService {
public:
    using Clock = std::function<QDateTime()>;

    TaskExportService(std::shared_ptr<TaskExportFileStore> files, std::shared_ptr<ShareSheet> share, Clock clock = {});

    // The sentence to show, or nothing when the text was offered. Never throws.
    QCoro::Task<std::optional<QString>> share(QList<Task> allTasks, std::optional<QString> phaseLabel,
                                              QList<PhaseRef> phases, QString projectKey, QString projectName,
                                              std::optional<QRectF> origin, QList<Task> selection);

private:
    std::shared_ptr<TaskExportFileStore> m_files;
    std::shared_ptr<ShareSheet> m_share;
    Clock m_clock;
};

} // namespace tovrin
