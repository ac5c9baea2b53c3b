/*
 * Turns a task selection into a text file and offers it to the share sheet. The text and its name
 * come from TaskExportUsecases, the file store writes it and returns the path, and that path goes
 * to the sheet. The result is empty on success and a sentence to show otherwise.
 */
#include "features/tasks/domain/task_export_service.h"

#include "core/utils/app_logger.h"

namespace tovrin {

TaskExportService::TaskExportService(std::shared_ptr<TaskExportFileStore> files, std::shared_ptr<ShareSheet> share,
                                     Clock clock)
    : m_files(std::move(files)), m_share(std::move(share)), m_clock(std::move(clock)) {
    // An empty clock would throw when called, so the system time stands in for it.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

QCoro::Task<std::optional<QString>> TaskExportService::share(QList<Task> allTasks, std::optional<QString> phaseLabel,
                                                             QList<PhaseRef> phases, QString projectKey,
                                                             QString projectName, std::optional<QRectF> origin,
                                                             QList<Task> selection) {
    if (selection.isEmpty()) {
        co_return phaseLabel ? QStringLiteral("There are no tasks in ") + *phaseLabel + QStringLiteral(" to export.")
                             : QStringLiteral("There are no tasks to export.");
    }
    // Read once, so the date in the text and the date in the file name agree even around midnight.
    const QDateTime now = m_clock();
    const QString text = TaskExportUsecases::build(allTasks, now, phaseLabel, phases, projectKey, projectName, selection);
    try {
        const QString fileName = TaskExportUsecases::fileName(now, phaseLabel, projectKey);
        const QString path = co_await m_files->write(text, fileName);
        QList<SharedFile> files{SharedFile{path, QStringLiteral("text/plain")}};
        const QString subject = projectName + QStringLiteral(" tasks");
        const bool offered = co_await m_share->shareFiles(std::move(files), subject, origin);
        if (offered)
            co_return std::nullopt;
        AppLogger::warn(QStringLiteral("The share sheet refused the task export."));
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("The task export failed: ") + QString::fromUtf8(error.what()));
    }
    // Reached after a refusal or an exception, both already logged.
    co_return QStringLiteral("That export could not be shared.");
}

} // namespace tovrin
