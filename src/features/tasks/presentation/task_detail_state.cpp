/*
 * Backs a sheet for one task: its notes, tags, reminder, phase and attached files. Once both ids
 * are set and QML has completed the object, start() takes the shared notifiers and services from
 * the container and connects to them. Each state change of the tree or the scopes runs refresh(),
 * which works the chip lists out again from the current state, while user actions go back to the
 * tree or the files notifier. Work that waits runs in coroutines that hold shared pointers to what
 * they use, and check a QPointer before touching the sheet again.
 */
#include "features/tasks/presentation/task_detail_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/utils/app_logger.h"
#include "core/utils/share_origin.h"
#include "features/projects/domain/services/project_service.h"
#include "features/projects/project_providers.h"
#include "features/scopes/presentation/scopes_notifier.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/domain/attachment_usecases.h"
#include "features/tasks/domain/phase_order_usecases.h"
#include "features/tasks/presentation/task_reminder_usecases.h"
#include "features/tasks/presentation/task_tree_providers.h"

#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace tovrin {

TaskDetailState::TaskDetailState(QObject *parent) : QObject(parent) {}
TaskDetailState::~TaskDetailState() = default;

void TaskDetailState::setProjectId(const QString &id) {
    if (id == m_projectId)
        return;
    m_projectId = id;
    start();
    emit changed();
}

void TaskDetailState::setTaskId(const QString &id) {
    if (id == m_taskId)
        return;
    m_taskId = id;
    start();
    emit changed();
}

void TaskDetailState::componentComplete() {
    m_complete = true;
    start();
}

// Called from both id setters and componentComplete, so their order does not matter; it goes on
// only when all three have happened. A held m_tree marks the sheet as started, and later calls
// then return early.
void TaskDetailState::start() {
    if (!m_complete || m_projectId.isEmpty() || m_taskId.isEmpty() || m_tree)
        return;
    m_container = installedContainer(qmlEngine(this));
    if (!m_container) {
        AppLogger::warn(QStringLiteral("Task sheet: no state container"));
        return;
    }
    try {
        m_tree = m_container->get(taskTreeNotifierProvider, m_projectId);
        m_scopes = m_container->get(scopesNotifierProvider, m_projectId);
        m_toasts = m_container->get(toastSinkProvider);
        m_clock = m_container->get(taskSheetClockProvider);
        m_files = m_container->get(taskFilesNotifierProvider, m_taskId);
        m_attachments = m_container->get(taskAttachmentServiceProvider);
        m_opener = m_container->get(taskFileOpenerProvider);
        m_projectsService = m_container->get(projectServiceProvider);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Task sheet could not start: ") + AppLogger::describe(std::current_exception()));
        // Without this the guard at the top of start() would take the failed attempt for a
        // finished one, and task() would read from a half-connected sheet.
        m_tree.reset();
        return;
    }
    // A snapshot taken once: refresh() leaves these four fields alone, so a sync does not replace
    // the text under the user's cursor. m_savedNotes is normalised just as saveNotes() does it, or
    // opening and closing the sheet could count as an edit.
    if (const auto opened = task()) {
        m_title = opened->title().isEmpty() ? QStringLiteral("Untitled") : opened->title();
        m_key = opened->key();
        m_initialNotes = opened->notes().value_or(QString());
        m_savedNotes = plainNotes(m_initialNotes).trimmed();
    }
    connect(m_tree.get(), &TaskTreeNotifier::stateChanged, this, &TaskDetailState::refresh);
    connect(m_scopes.get(), &ScopesNotifier::stateChanged, this, &TaskDetailState::refresh);
    connect(m_tree.get(), &TaskTreeNotifier::writableChanged, this, &TaskDetailState::changed);
    connect(m_files.get(), &TaskFilesNotifier::changed, this, &TaskDetailState::showFileError);
    // The notifier may already carry an error from before the connection, which no new signal
    // would report.
    showFileError();
    refresh();
}

// Feeds the lists behind the chips. Tags, groups and phases are keyed by id and presets by their
// label, so a row is matched by its key and not by its position.
void TaskDetailState::refresh() {
    m_tagChoices.setRows(KeyedListModel::itemRows(tagChoices(), QStringLiteral("id")));
    m_reminderPresets.setRows(KeyedListModel::itemRows(reminderPresets(), QStringLiteral("label")));
    // Each group's phases reach its chips through the group's own keyed list, so a change in one
    // phase does not make the other chips of its scope again.
    QVariantList groups = phaseGroups();
    QSet<QString> offered;
    for (QVariant &group : groups) {
        QVariantMap map = group.toMap();
        const QString scopeId = map.value(QStringLiteral("id")).toString();
        offered.insert(scopeId);
        // A reference into the hash, so the assignment below stores the new list there. The same
        // list object is then reused for that scope on later refreshes.
        KeyedListModel *&phases = m_groupPhases[scopeId];
        if (!phases) {
            phases = new KeyedListModel({"modelData"}, this);
            // The list is handed to QML inside a variant; this keeps the QML engine from ever
            // deleting it while m_groupPhases still points to it.
            QQmlEngine::setObjectOwnership(phases, QQmlEngine::CppOwnership);
        }
        phases->setRows(KeyedListModel::itemRows(map.value(QStringLiteral("phases")).toList(), QStringLiteral("id")));
        map.insert(QStringLiteral("phases"), QVariant::fromValue(phases));
        group = map;
    }
    m_phaseGroups.setRows(KeyedListModel::itemRows(groups, QStringLiteral("id")));
    // Lists of scopes no longer offered are dropped only after m_phaseGroups has its new rows, so
    // no row still points to them. deleteLater leaves them alive until control is back in the
    // event loop, for bindings that are still being updated.
    for (auto it = m_groupPhases.begin(); it != m_groupPhases.end();) {
        if (offered.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->deleteLater();
        it = m_groupPhases.erase(it);
    }
    emit changed();
}

// Looked up afresh on each call, so callers see the tree's present state. It is empty both before
// start() and when the tree does not hold the task, and the actions below rely on that to do
// nothing.
std::optional<Task> TaskDetailState::task() const {
    if (!m_tree)
        return std::nullopt;
    return m_tree->state().taskById(m_taskId);
}

bool TaskDetailState::present() const { return task().has_value(); }

// The injected clock is used when it holds a callable, otherwise the system time, so reminder
// logic can run against a fixed time.
QDateTime TaskDetailState::now() const { return m_clock && *m_clock ? (*m_clock)() : QDateTime::currentDateTime(); }

// Drops control characters other than tab and line feed, and turns each kind of line break into a
// line feed: "a\r\nb\rc" becomes "a\nb\nc".
QString TaskDetailState::plainNotes(const QString &text) {
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A pasted CR LF or a lone CR is one line break.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                continue;
            plain.append(u'\n');
        } else if (c == u'\n' || c == u'\t' || c.category() != QChar::Other_Control) {
            plain.append(c);
        }
    }
    return plain;
}

bool TaskDetailState::writable() const { return m_tree && m_tree->writable(); }

void TaskDetailState::saveNotes(const QString &text) {
    if (!present())
        return;
    // Compared with what the field opened with (or last saved), never with the stored notes: an
    // untouched field must not write back over notes that sync changed meanwhile.
    const QString notes = plainNotes(text).trimmed();
    if (notes == m_savedNotes)
        return;
    // Recorded before the write, so a second save of the same text does nothing. Notes left empty
    // by trimming, such as two spaces, are stored as no value rather than as an empty string.
    m_savedNotes = notes;
    m_tree->setNotes(m_taskId, notes.isEmpty() ? std::nullopt : std::optional<QString>(notes));
}

QVariantList TaskDetailState::tagChoices() const {
    QVariantList items;
    if (!m_tree)
        return items;
    const QSet<QString> own = m_tree->state().tagIdsByTask.value(m_taskId);
    for (const TaskTag &tag : m_tree->state().tags)
        items.append(TaskTreeNotifier::tagItem(tag, own.contains(tag.id())));
    return items;
}

void TaskDetailState::toggleTag(const QString &tagId) {
    if (present())
        m_tree->toggleTaskTag(m_taskId, tagId);
}

bool TaskDetailState::hasReminder() const {
    const auto current = task();
    return current && current->remindAt().has_value();
}

bool TaskDetailState::reminderPast() const {
    const auto current = task();
    return current && current->remindAt() && TaskReminderUsecases::isPast(*current->remindAt(), now());
}

QString TaskDetailState::reminderSummary() const {
    const auto current = task();
    return TaskReminderUsecases::summary(current ? current->remindAt() : std::nullopt, now());
}

QVariantList TaskDetailState::reminderPresets() const {
    QVariantList items;
    for (const ReminderPreset &preset : TaskReminderUsecases::presets(now()))
        items.append(QVariantMap{{QStringLiteral("label"), preset.label}, {QStringLiteral("at"), preset.at}});
    return items;
}

void TaskDetailState::choosePreset(const QDateTime &at) {
    // The time the chip showed: a list worked out again now may have lost a preset that just
    // passed, and its index would name another one.
    if (at.isValid())
        setReminder(at);
}

void TaskDetailState::clearReminder() { setReminder(std::nullopt); }

QVariantMap TaskDetailState::pickStart() const {
    const QDateTime current = now();
    // A reminder still ahead opens the pickers at its own local time; a past or missing one opens
    // them at the default for now. With a stored 3 May 2101, 14:30, the day becomes 1 January 2100
    // while the hour and minute stay 14 and 30.
    const auto at = task() ? task()->remindAt() : std::nullopt;
    QDateTime initial = at && *at > current ? at->toLocalTime() : TaskReminderUsecases::defaultFor(current);
    const QDate first = current.toLocalTime().date();
    const QDate last(2100, 1, 1);
    // A stored time beyond the picker's last day starts the pickers on that day instead.
    QDate day = initial.date();
    if (day > last)
        day = last;
    return {{QStringLiteral("date"), day.startOfDay()},
            {QStringLiteral("hour"), initial.time().hour()},
            {QStringLiteral("minute"), initial.time().minute()},
            {QStringLiteral("first"), first.startOfDay()},
            {QStringLiteral("last"), last.startOfDay()}};
}

void TaskDetailState::pickReminder(const QDateTime &date, int hour, int minute) {
    // Accepts 0:00 to 23:59; anything else is ignored without a message.
    if (!date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return;
    // Converted to local time before the day is taken: local midnight in UTC+2 is 22:00 of the day
    // before in UTC, which would set the reminder a day early.
    setReminder(TaskReminderUsecases::combine(date.toLocalTime().date(), hour, minute));
}

void TaskDetailState::setReminder(std::optional<QDateTime> at) {
    if (!present())
        return;
    setReminderWork(std::move(at));
}

// Saves through the tree, then tells the user how it went. Clearing a reminder passes no time and
// ends without a toast, and so does a refused one.
QCoro::Task<> TaskDetailState::setReminderWork(std::optional<QDateTime> at) {
    QPointer<TaskDetailState> self(this);
    const std::shared_ptr<TaskTreeNotifier> tree = m_tree;
    const std::shared_ptr<ToastSink> toasts = m_toasts;
    auto save = tree->setReminder(m_taskId, at);
    const ReminderOutcome outcome = co_await save;
    // The sheet closed meanwhile: nothing more to say.
    if (!self || !at || outcome == ReminderOutcome::refused)
        co_return;
    // The reminder is stored in this case too; the error toast is only about the missing
    // notifications.
    if (outcome == ReminderOutcome::savedWithoutNotifications)
        toasts->showError(kNoPermission);
    else
        toasts->showSuccess(QStringLiteral("Reminder set for ") + TaskReminderUsecases::summary(at, self->now()) +
                            QStringLiteral("."));
}

QVariantList TaskDetailState::phaseGroups() const {
    QVariantList groups;
    const auto current = task();
    if (!current || !m_scopes)
        return groups;
    for (const ProjectScope &scope : m_scopes->state().orderedScopes()) {
        QVariantList phases;
        for (const ScopePhase &phase : m_scopes->state().phasesOf(scope.id())) {
            // A task without a phase matches none of them, since an empty optional never equals an
            // id.
            const bool selected = current->scopePhaseId() == phase.id();
            // Finished phases are hidden, except the one the task is in, so that its chip stays
            // visible and can be tapped to leave it. A scope with nothing left to offer is omitted
            // below.
            if (phase.finishedAt() && !selected)
                continue;
            phases.append(QVariantMap{{QStringLiteral("id"), phase.id()},
                                      {QStringLiteral("name"), phase.name()},
                                      {QStringLiteral("selected"), selected}});
        }
        if (!phases.isEmpty())
            groups.append(QVariantMap{{QStringLiteral("id"), scope.id()},
                                      {QStringLiteral("scope"), scope.name()},
                                      {QStringLiteral("phases"), phases}});
    }
    return groups;
}

int TaskDetailState::taskLoad() const { return m_tree ? m_tree->tasksLoad() : LoadState::Loading; }

int TaskDetailState::tagsLoad() const { return m_tree ? m_tree->tagsLoad() : LoadState::Loading; }

int TaskDetailState::phasesLoad() const { return m_scopes ? m_scopes->loadState() : LoadState::Loading; }

void TaskDetailState::retryTags() {
    if (m_tree)
        m_tree->retry();
}

void TaskDetailState::retryPhases() {
    if (m_scopes)
        m_scopes->retry();
}

QString TaskDetailState::phaseNote() const {
    // Says nothing while the scopes are loading or have failed, because an empty list would then
    // be mistaken for a project without scopes.
    if (phasesLoad() != LoadState::Ready)
        return QString();
    if (!m_scopes || m_scopes->state().scopes.isEmpty())
        return kNoScopes;
    return phaseGroups().isEmpty() ? kNoOpenPhases : QString();
}

// Turns a tap on a phase chip into the target for the three methods below. Tapping the phase the
// task is already in gives an empty target, which means leaving it: no refusal, no confirmation,
// and assignPhase() passes no phase to the tree.
QString TaskDetailState::pickTarget(const QString &phaseId) const {
    const auto current = task();
    return current && current->scopePhaseId() == phaseId ? QString() : phaseId;
}

QString TaskDetailState::phaseRefusal(const QString &targetId) const {
    if (targetId.isEmpty() || !m_tree || !m_scopes)
        return {};
    return PhaseOrderUsecases::refusal(targetId, m_scopes->state().phaseRefs(), m_taskId, m_tree->state().tasks)
        .value_or(QString());
}

QString TaskDetailState::moveConfirmation(const QString &targetId) const {
    const auto current = task();
    // Only a task that already has a phase can need a question, so a first assignment goes through
    // without one.
    if (targetId.isEmpty() || !current || !current->scopePhaseId() || !m_scopes)
        return {};
    return PhaseOrderUsecases::moveConfirmation(QList<Task>{*current}, m_scopes->state().phaseRefs()).value_or(QString());
}

void TaskDetailState::assignPhase(const QString &targetId) {
    if (!present())
        return;
    m_tree->assignToPhase(m_taskId, targetId.isEmpty() ? std::nullopt : std::optional<QString>(targetId));
}

QString TaskDetailState::fileSizeLimit() const { return AttachmentUsecases::formatSize(AttachmentUsecases::kMaxBytes); }

void TaskDetailState::showFileError() {
    if (!m_files || m_files->errorText().isEmpty())
        return;
    // The sentence is copied before the error is cleared. Clearing it keeps the same message from
    // being shown again at the notifier's next change.
    const QString sentence = m_files->errorText();
    m_files->clearError();
    if (m_toasts)
        m_toasts->showError(sentence);
}

void TaskDetailState::openFile(const QString &attachmentId) {
    if (!m_files)
        return;
    if (const auto attachment = m_files->attachment(attachmentId))
        openFileWork(*attachment);
}

QCoro::Task<> TaskDetailState::openFileWork(TaskAttachment attachment) {
    QPointer<TaskDetailState> self(this);
    const std::shared_ptr<TaskAttachmentService> service = m_attachments;
    std::optional<QString> path;
    try {
        auto resolve = service->resolvePath(std::move(attachment));
        path = co_await resolve;
    } catch (...) {
        // A failed lookup leaves the path empty, so the user gets the same message as for a file
        // that was not found.
        AppLogger::warn(QStringLiteral("Finding a file failed: ") + AppLogger::describe(std::current_exception()));
    }
    // The toasts and the opener are reached through the sheet, so nothing is opened or reported
    // once it has closed.
    if (!self)
        co_return;
    if (!path)
        self->m_toasts->showError(QStringLiteral("That file is no longer on this device."));
    else if (!(*self->m_opener)(*path))
        self->m_toasts->showError(QStringLiteral("Nothing on this device can open that file."));
}

void TaskDetailState::shareAllFiles(QQuickItem *origin) {
    // A package already being built makes a second tap do nothing. The origin is worked out here,
    // before any waiting, so the coroutine carries a plain rectangle and not a pointer to an item
    // that may vanish.
    if (m_files && !m_files->packaging())
        shareAllWork(shareOriginOf(origin));
}

QCoro::Task<> TaskDetailState::shareAllWork(std::optional<QRectF> origin) {
    QPointer<TaskDetailState> self(this);
    const std::shared_ptr<TaskFilesNotifier> files = m_files;
    const std::shared_ptr<ProjectService> projects = m_projectsService;
    // Copied before the wait, along with the notifier and the service, because the lines after it
    // may run when the sheet no longer exists.
    const QString key = m_key;
    QString name;
    try {
        auto find = projects->findById(m_projectId);
        if (const std::optional<Project> project = co_await find)
            name = project->name();
    } catch (...) {
        // Not fatal: the share goes on with an empty project name, as it does when the project is
        // not found.
        AppLogger::warn(QStringLiteral("Reading the project failed: ") + AppLogger::describe(std::current_exception()));
    }
    // The files notifier outlives the sheet, so the share goes on when the sheet closes.
    files->shareAll(name, origin, key);
}

} // namespace tovrin
