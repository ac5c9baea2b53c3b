/*
 * Keeps a live list of one task's stored files and runs attach, share and remove through the
 * attachment service. A query stream feeds m_attachments and the row model, so file work does not
 * edit the list itself. Public calls check their input, then start a coroutine that awaits the
 * service and logs exceptions. Attaching and sharing also report through m_error, provided this
 * object still exists by then.
 */
#include "features/tasks/presentation/task_files_notifier.h"

#include "core/utils/app_logger.h"
#include "core/utils/share_origin.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace tovrin {

namespace {

const QString kNotSaved = QStringLiteral("That file could not be saved.");
const QString kNotShared = QStringLiteral("Those files could not be shared.");

} // namespace

TaskFilesNotifier::TaskFilesNotifier(QString taskId, std::shared_ptr<TaskAttachmentService> service, QObject *parent)
    : QObject(parent), m_taskId(std::move(taskId)), m_service(std::move(service)) {
    // Connected before the first retry() so that load changes made during it are passed on too.
    connect(&m_load, &StreamsLoad::changed, this, &TaskFilesNotifier::changed);
    retry();
}

void TaskFilesNotifier::retry() {
    // A stream that has not failed is kept, so only the first call or a Failed load gets past
    // here. m_ready and the old rows stay as they are until the new stream delivers.
    if (m_stream && m_load.value() != LoadState::Failed)
        return;
    m_load.clear();
    m_stream = m_service->watchForTask(m_taskId);
    m_stream->onValue(this, [this](const QList<TaskAttachment> &attachments) {
        m_attachments = attachments;
        m_ready = true;
        m_attachmentModel.setRows(KeyedListModel::itemRows(attachmentItems(), QStringLiteral("id")));
        emit changed();
    });
    m_load.watch(m_stream.get());
}

TaskFilesNotifier::~TaskFilesNotifier() = default;

QVariantList TaskFilesNotifier::attachmentItems() const {
    QVariantList items;
    for (const TaskAttachment &a : m_attachments)
        items.append(QVariantMap{{QStringLiteral("id"), a.id()},
                                 {QStringLiteral("fileName"), a.fileName()},
                                 {QStringLiteral("sizeBytes"), double(a.sizeBytes())}});
    return items;
}

// Returns a copy, which the coroutines take by value, so a new list arriving while they wait
// cannot pull the file from under them. An unknown id gives nullopt, which turns shareOne and
// remove into no-ops.
std::optional<TaskAttachment> TaskFilesNotifier::attachment(const QString &id) const {
    for (const TaskAttachment &a : m_attachments)
        if (a.id() == id)
            return a;
    return std::nullopt;
}

// The signal also announces flags the caller changed just before, such as m_attaching or m_zip.
void TaskFilesNotifier::setError(std::optional<QString> error) {
    m_error = std::move(error);
    emit changed();
}

void TaskFilesNotifier::clearError() { setError(std::nullopt); }

void TaskFilesNotifier::attach(const QUrl &file, const QString &taskKey) {
    if (m_attaching || !file.isLocalFile())
        return;
    const QString path = file.toLocalFile();
    // Raised before the coroutine starts, so a second attach is refused until attachWork lowers
    // it.
    m_attaching = true;
    m_error.reset();
    emit changed();
    attachWork(QFileInfo(path).fileName(), path, taskKey);
}

QCoro::Task<> TaskFilesNotifier::attachWork(QString fileName, QString path, QString taskKey) {
    // The notifier may be destroyed during the await: self turns null then, while the local
    // shared_ptr keeps the service alive. Check self before touching members after the await.
    QPointer<TaskFilesNotifier> self(this);
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    std::optional<QString> error;
    try {
        auto work = service->attach(fileName, path, m_taskId, taskKey);
        error = (co_await work).second;
    } catch (...) {
        // Never leave the button spinning: the failure is said and the next attach may start.
        AppLogger::warn(QStringLiteral("Attaching a file failed: ") + AppLogger::describe(std::current_exception()));
        error = kNotSaved;
    }
    if (!self)
        co_return;
    self->m_attaching = false;
    self->setError(error);
}

void TaskFilesNotifier::shareOne(const QString &attachmentId, QQuickItem *origin) {
    if (const auto a = attachment(attachmentId))
        shareOneWork(*a, shareOriginOf(origin));
}

QCoro::Task<> TaskFilesNotifier::shareOneWork(TaskAttachment attachment, std::optional<QRectF> origin) {
    QPointer<TaskFilesNotifier> self(this);
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    std::optional<QString> error;
    try {
        auto work = service->shareOne(std::move(attachment), origin);
        error = co_await work;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Sharing a file failed: ") + AppLogger::describe(std::current_exception()));
        error = kNotShared;
    }
    // Success leaves an earlier message standing; only a failure replaces it.
    if (self && error)
        self->setError(error);
}

void TaskFilesNotifier::shareAll(const QString &name, std::optional<QRectF> origin, const QString &taskKey) {
    if (m_zip)
        return;
    // Busy flag and progress in one: with three files it starts at 0 of 3, and packaging() stays
    // true until shareAllWork resets it.
    m_zip = std::make_pair(0, int(m_attachments.size()));
    emit changed();
    shareAllWork(name.isEmpty() ? taskKey : name, origin, taskKey);
}

QCoro::Task<> TaskFilesNotifier::shareAllWork(QString name, std::optional<QRectF> origin, QString taskKey) {
    QPointer<TaskFilesNotifier> self(this);
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    std::optional<QString> error;
    try {
        // The callback carries the guarded pointer rather than this, so progress reported after
        // the notifier is gone is dropped.
        auto work = service->shareAll(m_attachments, [self](int done, int total) {
            if (self) {
                self->m_zip = std::make_pair(done, total);
                emit self->changed();
            }
        }, name, origin, taskKey);
        error = co_await work;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Sharing all files failed: ") + AppLogger::describe(std::current_exception()));
        error = kNotShared;
    }
    if (!self)
        co_return;
    // Reset on success and failure alike, or shareAll would refuse later calls.
    self->m_zip.reset();
    self->setError(error);
}

void TaskFilesNotifier::remove(const QString &attachmentId) {
    if (const auto a = attachment(attachmentId))
        removeWork(*a);
}

QCoro::Task<> TaskFilesNotifier::removeWork(TaskAttachment attachment) {
    // No member is used after the await, so only the service needs keeping alive. A failure is
    // logged and m_error stays unchanged.
    const std::shared_ptr<TaskAttachmentService> service = m_service;
    try {
        auto work = service->remove(std::move(attachment));
        co_await work;
    } catch (...) {
        AppLogger::warn(QStringLiteral("Removing a file failed: ") + AppLogger::describe(std::current_exception()));
    }
}

} // namespace tovrin
