/*
 * Collects the ids of the stored tasks and has the file store remove attachment folders that match
 * none of them. A start sweeps at once and listens for table changes, which restart a timer whose
 * timeout sweeps again. Both paths go through sweepAndTell, which keeps its runs from overlapping
 * and emits the total.
 */
#include "features/tasks/data/attachment_folder_sweeper.h"

#include "core/db/connection.h"
#include "core/db/sql_value.h"
#include "core/utils/app_logger.h"

#include <QPointer>

namespace tovrin {

AttachmentFolderSweeper::AttachmentFolderSweeper(std::shared_ptr<db::AppDatabase> database,
                                                 std::shared_ptr<AttachmentFileStore> files, int delayMs)
    : m_database(std::move(database)), m_files(std::move(files)) {
    // Each change of the tasks table restarts this timer, so a burst of writes ends in one sweep
    // after the last of them.
    m_delay.setSingleShot(true);
    m_delay.setInterval(delayMs);
    connect(&m_delay, &QTimer::timeout, this, [this] { sweepAndTell(); });
}

void AttachmentFolderSweeper::start() {
    connect(m_database.get(), &db::AppDatabase::tablesChanged, this, [this](const QSet<QString> &tables) {
        if (tables.contains(QStringLiteral("tasks")))
            m_delay.start();
    });
    sweepAndTell();
}

QCoro::Task<int> AttachmentFolderSweeper::sweep() {
    // The local copy keeps the store alive if the sweeper is destroyed while a read or removal is
    // awaited.
    const std::shared_ptr<AttachmentFileStore> files = m_files;
    try {
        // Read before the folders are listed, so a folder made after this read is left alone.
        const QDateTime readAt = QDateTime::currentDateTime().addSecs(-1);
        auto reading = m_database->read([](db::Connection &c) {
            QSet<QString> ids;
            const auto statement = c.cached(QStringLiteral("SELECT id FROM tasks"));
            while (statement->step())
                ids.insert(db::textFromSql(statement->value(0)).value_or(QString()));
            statement->reset();
            return ids;
        });
        const QSet<QString> ids = co_await reading;
        auto removing = files->removeFoldersExcept(ids, readAt);
        co_return co_await removing;
    } catch (...) {
        AppLogger::warn(QStringLiteral("The files of removed tasks could not be swept: ") +
                        AppLogger::describe(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<void> AttachmentFolderSweeper::sweepAndTell() {
    // A call during a run only asks for one more pass; the loop below makes it and adds its count
    // to the same total.
    if (m_running) {
        m_again = true;
        co_return;
    }
    QPointer<AttachmentFolderSweeper> self(this);
    m_running = true;
    int removed = 0;
    do {
        m_again = false;
        auto sweeping = sweep();
        removed += co_await sweeping;
    } while (self && m_again);
    // The sweeper may have died during the await, so no member is touched before this check.
    if (!self)
        co_return;
    m_running = false;
    emit swept(removed);
}

} // namespace tovrin
