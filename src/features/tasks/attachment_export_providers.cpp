/*
 * Wires attachments and task export: each provider pairs a name with a factory that pulls what it
 * needs from the container. The attachment service and the sweeper both get their files through
 * attachmentFileStoreProvider, so folders replaced there reach both.
 */
#include "features/tasks/attachment_export_providers.h"

#include "core/database/database_providers.h"
#include "core/db/app_database.h"
#include "features/tasks/data/sql_task_attachment_repository.h"

namespace tovrin {

const Provider<TaskAttachmentRepository> taskAttachmentRepositoryProvider{
    QStringLiteral("taskAttachmentRepositoryProvider"),
    [](ProviderContainer &c) { return std::make_shared<SqlTaskAttachmentRepository>(c.get(appDatabaseProvider)); }};

const Provider<AttachmentFileStore> attachmentFileStoreProvider{
    QStringLiteral("attachmentFileStoreProvider"), [](ProviderContainer &) { return std::make_shared<AttachmentFileStore>(); }};

const Provider<TaskAttachmentService> taskAttachmentServiceProvider{
    QStringLiteral("taskAttachmentServiceProvider"), [](ProviderContainer &c) {
        return std::make_shared<TaskAttachmentService>(c.get(taskAttachmentRepositoryProvider),
                                                       c.get(attachmentFileStoreProvider), c.get(shareSheetProvider));
    }};

const Provider<AttachmentFolderSweeper> attachmentFolderSweeperProvider{
    QStringLiteral("attachmentFolderSweeperProvider"), [](ProviderContainer &c) {
        // Database and store must belong together: the sweep removes folders of tasks it finds no
        // row for, so another database would cost live files.
        return std::make_shared<AttachmentFolderSweeper>(c.get(appDatabaseProvider), c.get(attachmentFileStoreProvider));
    }};

const Provider<TaskExportService> taskExportServiceProvider{
    QStringLiteral("taskExportServiceProvider"), [](ProviderContainer &c) {
        // The export file store has no provider of its own; only the share sheet comes from the
        // container.
        return std::make_shared<TaskExportService>(std::make_shared<TaskExportFileStore>(), c.get(shareSheetProvider));
    }};

} // namespace tovrin
