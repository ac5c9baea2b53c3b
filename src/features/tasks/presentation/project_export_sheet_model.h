#pragma once

#include "core/providers/provider_container.h"
#include "features/tasks/domain/task_export_usecases.h"
#include "features/tasks/presentation/attachment_library_notifier.h"

#include "core/models/keyed_list_model.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;

namespace tovrin {

// The export choices: "All tasks" first, then one row per open phase, keyed by phase id (empty
// for all tasks).
class ProjectExportChoices : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from ProjectExportSheetModel.choices")
public:
    // In the order of the role names.
    enum Role { PhaseIdRole = Qt::UserRole, TitleRole, SummaryRole, EnabledRole, IsPhaseRole };

    struct Choice {
        QString phaseId;
        QString title;
        QString summary;
        bool enabled = false;
    };

    explicit ProjectExportChoices(QObject *parent = nullptr);

    void update(const QList<Choice> &rows);
};

// The state behind the project export sheet: what each choice would export, the zip progress of
// the project's attachment library, and the export itself. Give it a project id; it reads the
// project's tasks, roadmap and attached files once.
class ProjectExportSheetModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The project, its tasks, its roadmap and its attached files (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    // Whether the export will be a text file or may be a zip.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool hasOpenPhases READ hasOpenPhases NOTIFY changed)
    Q_PROPERTY(bool packaging READ packaging NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    // done / total; 0 while the total is unknown (progressKnown false).
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(bool progressKnown READ progressKnown NOTIFY changed)
    Q_PROPERTY(tovrin::ProjectExportChoices *choices READ choices CONSTANT)
public:
    static inline const QString kProjectGone = QStringLiteral("That project is no longer here.");

    explicit ProjectExportSheetModel(QObject *parent = nullptr);
    // For C++ callers and tests: the container is given, not looked up in the QML engine.
    ProjectExportSheetModel(ProviderContainer *container, QObject *parent = nullptr);
    ~ProjectExportSheetModel() override;


    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    bool loading() const;
    int loadState() const;
    // Reads what could not be read again.
    Q_INVOKABLE void retry();
    QString note() const;
    bool hasOpenPhases() const { return m_choices->rowCount() > 1; }
    bool packaging() const;
    QString progressText() const;
    double progressValue() const;
    bool progressKnown() const;
    ProjectExportChoices *choices() const { return m_choices; }

    // What a choice would export ("3 tasks · 2 files · 1.4 MB zip").
    QString summary(const std::optional<QString> &phaseId) const;
    // Runs the export of a choice (an empty phase id for all tasks) from the control `origin`.
    // Without files in it the sheet is asked to close and the text is shared; with files the
    // zip is built while the sheet shows its progress.
    Q_INVOKABLE void choose(const QString &phaseId, QQuickItem *origin = nullptr);
    void choose(const std::optional<QString> &phaseId, std::optional<QRectF> origin);

    void classBegin() override {}
    void componentComplete() override;

    // Resolves when the project, its tasks and its attached files have been read.
    QCoro::Task<void> loaded();

signals:
    void projectIdChanged();
    void changed();
    // The export continues without the sheet: close it.
    void closeRequested();
    void loadFinished();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> exportText(std::optional<QString> phaseId, std::optional<QRectF> origin);
    QList<TaskAttachment> filesIn(const std::optional<QString> &phaseId) const;
    QList<Task> tasksIn(const std::optional<QString> &phaseId) const;
    // The heading of a phase of the roadmap; nothing for all tasks.
    std::optional<QString> labelOf(const std::optional<QString> &phaseId) const;
    void refresh();
    void onLibraryChanged();
    ProviderContainer *container() const;

    ProviderContainer *m_container = nullptr;
    QString m_projectId;
    bool m_started = false;
    bool m_tasksLoaded = false;
    bool m_readFailed = false;
    QString m_projectKey;
    QString m_projectName;
    QList<Task> m_tasks;
    QHash<QString, Task> m_tasksById;
    QList<PhaseRef> m_phases;
    QList<PhaseRef> m_openPhases;
    std::shared_ptr<AttachmentLibraryNotifier> m_library;
    ProjectExportChoices *m_choices;
};

} // namespace tovrin
