#pragma once

#include "core/providers/provider_container.h"
#include "features/tasks/data/attachment_file_store.h"
#include "features/tasks/data/attachment_folder_sweeper.h"
#include "features/tasks/domain/task_attachment_repository.h"
#include "features/tasks/domain/task_attachment_service.h"
#include "features/tasks/domain/task_export_service.h"

namespace tovrin {

// A SqlTaskAttachmentRepository on the database of appDatabaseProvider.
extern const Provider<TaskAttachmentRepository> taskAttachmentRepositoryProvider;
// The copies under the application support directory; tests point it at their own folders.
extern const Provider<AttachmentFileStore> attachmentFileStoreProvider;
extern const Provider<TaskAttachmentService> taskAttachmentServiceProvider;
// Removes the files of tasks whose rows are gone; started with the first frame.
extern const Provider<AttachmentFolderSweeper> attachmentFolderSweeperProvider;
extern const Provider<TaskExportService> taskExportServiceProvider;

} // namespace tovrin
