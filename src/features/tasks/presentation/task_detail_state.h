#pragma once

#include "core/providers/provider_container.h"
#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_clock.h"
#include "features/tasks/presentation/task_files_notifier.h"
#include "features/tasks/presentation/task_tree_notifier.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

class ProjectService;
class ScopesNotifier;
class ToastSink;

// What the task detail sheet shows of one task and the changes it makes: notes, tags, the
// reminder with its presets and pick flow, and the phase it ships in. Title, key and the notes'
// first text are taken when the sheet opens; the rest follows the live task. Lives and dies
// with the sheet.
class TaskDetailState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString taskId READ taskId WRITE setTaskId NOTIFY changed)
    // False once the task is gone (deleted here or by sync).
    Q_PROPERTY(bool present READ present NOTIFY changed)
    // False while the project is view-only: the notes field is read-only then, so a refused edit
    // never leaves typed text on screen that was not stored.
    Q_PROPERTY(bool writable READ writable NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString taskKey READ taskKey NOTIFY changed)
    Q_PROPERTY(QString initialNotes READ initialNotes NOTIFY changed)
    // {id, name, color, selected} per project tag.
    Q_PROPERTY(tovrin::KeyedListModel *tagChoices READ tagChoiceModel CONSTANT)
    // Whether the project's tags and their links, and its roadmap, are read (LoadState values):
    // what could not be read is not "no tags" or "no open phases".
    Q_PROPERTY(int tagsLoad READ tagsLoad NOTIFY changed)
    // The task itself: one that could not be read is not "no longer here".
    Q_PROPERTY(int taskLoad READ taskLoad NOTIFY changed)
    Q_PROPERTY(int phasesLoad READ phasesLoad NOTIFY changed)
    Q_PROPERTY(bool hasReminder READ hasReminder NOTIFY changed)
    Q_PROPERTY(bool reminderPast READ reminderPast NOTIFY changed)
    Q_PROPERTY(QString reminderSummary READ reminderSummary NOTIFY changed)
    // {label} per preset, in order.
    Q_PROPERTY(tovrin::KeyedListModel *reminderPresets READ reminderPresetModel CONSTANT)
    // {id, scope, phases} per scope with phases to offer; phases is the scope's keyed list of
    // {id, name, selected}.
    Q_PROPERTY(tovrin::KeyedListModel *phaseGroups READ phaseGroupModel CONSTANT)
    // The phase section's sentence when there is nothing to pick; else empty.
    Q_PROPERTY(QString phaseNote READ phaseNote NOTIFY changed)
    Q_PROPERTY(tovrin::TaskFilesNotifier *files READ files NOTIFY changed)
    // "25.0 MB": the size limit of one file.
    Q_PROPERTY(QString fileSizeLimit READ fileSizeLimit CONSTANT)

public:
    static inline const QString kNoScopes =
        QStringLiteral("No scopes yet. Add one from Versions & release notes to plan what ships when.");
    static inline const QString kNoOpenPhases =
        QStringLiteral("No open phases. Add one to a scope from Versions & release notes to plan what ships when.");
    static inline const QString kNoPermission = QStringLiteral("Reminder saved, but notification access is off.");

    explicit TaskDetailState(QObject *parent = nullptr);
    ~TaskDetailState() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    QString taskId() const { return m_taskId; }
    void setTaskId(const QString &id);
    bool present() const;
    bool writable() const;
    QString title() const { return m_title; }
    QString taskKey() const { return m_key; }
    QString initialNotes() const { return m_initialNotes; }
    QVariantList tagChoices() const;
    bool hasReminder() const;
    bool reminderPast() const;
    QString reminderSummary() const;
    QVariantList reminderPresets() const;
    QVariantList phaseGroups() const;
    KeyedListModel *tagChoiceModel() { return &m_tagChoices; }
    KeyedListModel *reminderPresetModel() { return &m_reminderPresets; }
    KeyedListModel *phaseGroupModel() { return &m_phaseGroups; }
    QString phaseNote() const;
    int tagsLoad() const;
    int taskLoad() const;
    int phasesLoad() const;
    TaskFilesNotifier *files() const { return m_files.get(); }
    QString fileSizeLimit() const;

    void classBegin() override {}
    void componentComplete() override;

    // Notes as plain text: control characters other than line breaks and tabs are dropped.
    static QString plainNotes(const QString &text);

    // Writes the notes only when they differ from the text the field opened with (or last saved).
    Q_INVOKABLE void saveNotes(const QString &text);
    Q_INVOKABLE void toggleTag(const QString &tagId);
    Q_INVOKABLE void retryTags();
    Q_INVOKABLE void retryPhases();
    // Sets the reminder to the time of the preset as it was shown (its "at").
    Q_INVOKABLE void choosePreset(const QDateTime &at);
    Q_INVOKABLE void clearReminder();
    // Where the pickers start: {date (local midnight), hour, minute, first, last}.
    Q_INVOKABLE QVariantMap pickStart() const;
    // The pickers' answer: the day of `date` at hour:minute local time.
    Q_INVOKABLE void pickReminder(const QDateTime &date, int hour, int minute);
    // The phase a tap on a chip moves the task to: empty when it takes the task out.
    Q_INVOKABLE QString pickTarget(const QString &phaseId) const;
    // The phase-order rule's refusal of the target; empty when allowed.
    Q_INVOKABLE QString phaseRefusal(const QString &targetId) const;
    // The move question when the task already has a phase; empty when there is none to ask.
    Q_INVOKABLE QString moveConfirmation(const QString &targetId) const;
    Q_INVOKABLE void assignPhase(const QString &targetId);
    // Opens the file with its default application, or says why not.
    Q_INVOKABLE void openFile(const QString &attachmentId);
    // Shares every file of the task as one zip named after the project.
    Q_INVOKABLE void shareAllFiles(QQuickItem *origin);

signals:
    void changed();

private:
    void start();
    // The lists follow the task tree and the roadmap, then `changed` goes out.
    void refresh();
    std::optional<Task> task() const;
    QDateTime now() const;
    void setReminder(std::optional<QDateTime> at);
    QCoro::Task<> setReminderWork(std::optional<QDateTime> at);
    QCoro::Task<> openFileWork(TaskAttachment attachment);
    QCoro::Task<> shareAllWork(std::optional<QRectF> origin);
    void showFileError();

    QString m_projectId;
    QString m_taskId;
    QString m_title;
    QString m_key;
    QString m_initialNotes;
    // The notes as the field opened with them, then as last saved: what an edit is judged by.
    QString m_savedNotes;
    bool m_complete = false;
    ProviderContainer *m_container = nullptr;
    std::shared_ptr<TaskTreeNotifier> m_tree;
    // One item per row: a tag and a group keyed by id, a preset by its label.
    KeyedListModel m_tagChoices{{"modelData"}};
    KeyedListModel m_reminderPresets{{"modelData"}};
    KeyedListModel m_phaseGroups{{"modelData"}};
    // The phase list of each offered scope, kept while the scope is offered.
    QHash<QString, KeyedListModel *> m_groupPhases;
    std::shared_ptr<ScopesNotifier> m_scopes;
    std::shared_ptr<ToastSink> m_toasts;
    std::shared_ptr<TaskClock> m_clock;
    std::shared_ptr<TaskFilesNotifier> m_files;
    std::shared_ptr<TaskAttachmentService> m_attachments;
    std::shared_ptr<FileOpener> m_opener;
    std::shared_ptr<ProjectService> m_projectsService;
};

} // namespace tovrin
