#pragma once

#include "core/widgets/load_state.h"
#include "core/db/query_stream.h"
#include "features/tasks/domain/task_attachment_service.h"

#include "core/models/keyed_list_model.h"

#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovrin {

// Opens a file with the system's default application; false when nothing did.
using FileOpener = std::function<bool(const QString &path)>;

// The files of one task: its attachments as they are stored, and attach, share, share all and
// remove through the attachment service. One per task id, kept while the container lives, so a
// share of all files keeps its progress when the sheet is opened again.
class TaskFilesNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the task sheet")
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    // The task's stored files (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    // {id, fileName, sizeBytes} per file, oldest first.
    Q_PROPERTY(tovrin::KeyedListModel *attachments READ attachmentModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool attaching READ attaching NOTIFY changed)
    Q_PROPERTY(bool packaging READ packaging NOTIFY changed)
    Q_PROPERTY(int zipDone READ zipDone NOTIFY changed)
    Q_PROPERTY(int zipTotal READ zipTotal NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)

public:
    TaskFilesNotifier(QString taskId, std::shared_ptr<TaskAttachmentService> service, QObject *parent = nullptr);
    ~TaskFilesNotifier() override;

    bool ready() const { return m_ready; }
    int loadState() const { return m_load.value(); }
    // Reads the files again.
    Q_INVOKABLE void retry();
    QVariantList attachmentItems() const;
    KeyedListModel *attachmentModel() { return &m_attachmentModel; }
    int count() const { return int(m_attachments.size()); }
    bool attaching() const { return m_attaching; }
    bool packaging() const { return m_zip.has_value(); }
    int zipDone() const { return m_zip ? m_zip->first : 0; }
    int zipTotal() const { return m_zip ? m_zip->second : 0; }
    QString errorText() const { return m_error.value_or(QString()); }
    std::optional<TaskAttachment> attachment(const QString &id) const;

    // A local file chosen in the file chooser; other URLs are refused.
    Q_INVOKABLE void attach(const QUrl &file, const QString &taskKey);
    // The origin is the pressed control, the share sheet's anchor.
    Q_INVOKABLE void shareOne(const QString &attachmentId, QQuickItem *origin);
    // Named after `name`, or the task key without one.
    void shareAll(const QString &name, std::optional<QRectF> origin, const QString &taskKey);
    Q_INVOKABLE void remove(const QString &attachmentId);
    Q_INVOKABLE void clearError();

signals:
    void changed();

private:
    void setError(std::optional<QString> error);
    QCoro::Task<> attachWork(QString fileName, QString path, QString taskKey);
    QCoro::Task<> shareOneWork(TaskAttachment attachment, std::optional<QRectF> origin);
    QCoro::Task<> shareAllWork(QString name, std::optional<QRectF> origin, QString taskKey);
    QCoro::Task<> removeWork(TaskAttachment attachment);

    QString m_taskId;
    std::shared_ptr<TaskAttachmentService> m_service;
    std::shared_ptr<db::QueryStream<QList<TaskAttachment>>> m_stream;
    StreamsLoad m_load;
    QList<TaskAttachment> m_attachments;
    // One item per row, keyed by id: a share's progress does not make the rows again.
    KeyedListModel m_attachmentModel{{"modelData"}};
    bool m_ready = false;
    bool m_attaching = false;
    std::optional<std::pair<int, int>> m_zip;
    std::optional<QString> m_error;
};

} // namespace tovrin
