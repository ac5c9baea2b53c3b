#pragma once

#include "core/db/app_database.h"
#include "features/tasks/data/attachment_file_store.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace tovrin {

// Removes the attachment folder of every task whose row is gone, however it went (a delete
// here, a deletion pulled by sync, a project forgotten): once when started, then shortly after
// each change of the tasks table.
class AttachmentFolderSweeper : public QObject {
    Q_OBJECT
public:
    AttachmentFolderSweeper(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<AttachmentFileStore> files,
                            int delayMs = 2000);

    // Sweeps now and from then on after changes of the tasks table.
    void start();
    // One sweep; returns how many folders went. Never throws.
    QCoro::Task<int> sweep();

signals:
    void swept(int removed);

private:
    QCoro::Task<void> sweepAndTell();

    std::shared_ptr<db::AppDatabase> m_database;
    std::shared_ptr<AttachmentFileStore> m_files;
    QTimer m_delay;
    bool m_running = false;
    bool m_again = false;
};

} // namespace tovrin
