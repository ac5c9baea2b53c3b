/*
 * Backs the export sheet: it reads a project's tasks, phases and attachments, offers one choice
 * for everything and one for each open phase, and shares the chosen part. load() fills the copies
 * from which refresh() builds the rows and their summaries. choose() sends an archive when the
 * selection has files and a text file when it has none. Attachments, packing progress and packing
 * errors live in the library notifier, whose change signal leads back here. The sheet can close
 * during a read, so load() checks a QPointer before it touches members again.
 */
#include "features/tasks/presentation/project_export_sheet_model.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/share_origin.h"
#include "core/utils/toasts.h"
#include "core/widgets/load_state.h"
#include "features/projects/project_providers.h"
#include "features/tasks/attachment_export_providers.h"
#include "features/tasks/domain/attachment_usecases.h"
#include "features/tasks/domain/task_usecases.h"
#include "features/tasks/task_providers.h"

#include <QCoroSignal>
#include <QQmlEngine>
#include <QQuickItem>

namespace tovrin {

namespace {

// 1 gives "1 task", while 0 and 2 give "0 tasks" and "2 tasks".
QString counted(qsizetype n, const QString &one, const QString &many) {
    return QString::number(n) + u' ' + (n == 1 ? one : many);
}

} // namespace

ProjectExportChoices::ProjectExportChoices(QObject *parent)
    : KeyedListModel({"phaseId", "title", "summary", "enabled", "isPhase"}, parent) {}

void ProjectExportChoices::update(const QList<Choice> &rows) {
    QList<Row> next;
    next.reserve(rows.size());
    // The phase id is also the row's key. The row for all tasks has an empty one, which makes
    // isPhase false. The values must keep the order of the role names in the constructor.
    for (const Choice &c : rows)
        next.append({c.phaseId, {c.phaseId, c.title, c.summary, c.enabled, !c.phaseId.isEmpty()}});
    setRows(std::move(next));
}

ProjectExportSheetModel::ProjectExportSheetModel(QObject *parent) : ProjectExportSheetModel(nullptr, parent) {}

ProjectExportSheetModel::ProjectExportSheetModel(ProviderContainer *container, QObject *parent)
    : QObject(parent), m_container(container), m_choices(new ProjectExportChoices(this)) {}

ProjectExportSheetModel::~ProjectExportSheetModel() = default;

// A container given to the constructor wins; a model made by QML finds the installed one through
// its engine.
ProviderContainer *ProjectExportSheetModel::container() const {
    if (m_container)
        return m_container;
    return installedContainer(qmlEngine(this));
}

void ProjectExportSheetModel::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    // The library and the copied tasks belong to the first id, so a change after the start is
    // refused and no signal is sent.
    if (m_started) {
        AppLogger::warn(QStringLiteral("An export sheet keeps the project it was opened for."));
        return;
    }
    m_projectId = projectId;
    emit projectIdChanged();
    // Outside QML the model starts as soon as it knows its project.
    if (!qmlEngine(this))
        componentComplete();
}

void ProjectExportSheetModel::componentComplete() {
    if (m_started || m_projectId.isEmpty())
        return;
    m_started = true;
    load();
}

QCoro::Task<void> ProjectExportSheetModel::loaded() {
    // load() emits the signal after a caught failure as well, so a waiting caller learns that the
    // read ended, not that it succeeded.
    if (!m_tasksLoaded)
        co_await qCoro(this, &ProjectExportSheetModel::loadFinished);
}

QCoro::Task<void> ProjectExportSheetModel::load() {
    QPointer<ProjectExportSheetModel> self(this);
    ProviderContainer *c = container();
    if (!c) {
        AppLogger::warn(QStringLiteral("The export sheet has no state container."));
        co_return;
    }
    const QString projectId = m_projectId;
    try {
        // A retry finds the library already set. Connecting again would handle each of its changes
        // twice.
        if (!m_library) {
            m_library = c->get(attachmentLibraryProvider, projectId);
            connect(m_library.get(), &AttachmentLibraryNotifier::stateChanged, this,
                    &ProjectExportSheetModel::onLibraryChanged);
        }
        // Held as local shared pointers, these stay alive across the waits even when the model
        // goes.
        const std::shared_ptr<ProjectService> projects = c->get(projectServiceProvider);
        const std::shared_ptr<TaskService> tasks = c->get(taskServiceProvider);
        const std::shared_ptr<RoadmapPhaseSource> roadmap = c->get(taskPhaseSourceProvider);
        const std::shared_ptr<AttachmentLibraryNotifier> library = m_library;
        // The library catches a failed read itself and shows it in its status, so the tasks are
        // still read after one.
        co_await library->load();
        const std::optional<Project> project = co_await projects->findById(projectId);
        const QList<Task> stored = co_await tasks->fetchByProject(projectId);
        // Put in display order once, so that the summaries and exports made from m_tasks start
        // from that order.
        const QList<Task> list = TaskUsecases::flattenForDisplay(stored);
        const QList<PhaseRef> phases = co_await roadmap->phasesOf(projectId);
        // The members are filled only after the last wait: a closed sheet is not touched, and a
        // read that fails halfway leaves no part behind.
        if (!self)
            co_return;
        m_projectKey = project ? project->key() : QString();
        m_projectName = project ? project->name() : QString();
        m_tasks = list;
        for (const Task &task : list)
            m_tasksById.insert(task.id(), task);
        m_phases = phases;
        // The phases carry their status: no second read that could keep the sheet waiting.
        for (const PhaseRef &phase : phases) {
            if (phase.isOpen())
                m_openPhases.append(phase);
        }
    } catch (const std::exception &error) {
        AppLogger::warn(QStringLiteral("The export sheet could not read the project: ") + QString::fromUtf8(error.what()));
        if (self)
            m_readFailed = true;
    }
    if (!self)
        co_return;
    // Means that the read has ended, not that it worked; m_readFailed tells the two apart.
    m_tasksLoaded = true;
    refresh();
    // After a failed read refresh() returns without a signal, so the new load state is announced
    // here.
    if (m_readFailed)
        emit changed();
    emit loadFinished();
    onLibraryChanged();
}

int ProjectExportSheetModel::loadState() const {
    // A failure of either read comes before loading, so that retry() is open even when just the
    // files could not be read.
    if (m_readFailed || (m_library && m_library->state().status == ViewStatus::error))
        return LoadState::Failed;
    return loading() ? LoadState::Loading : LoadState::Ready;
}

void ProjectExportSheetModel::retry() {
    if (loadState() != LoadState::Failed)
        return;
    m_readFailed = false;
    m_tasksLoaded = false;
    // The tasks may have been read well while the files failed. Since load() appends open phases,
    // keeping the old ones would list them twice.
    m_tasks.clear();
    m_tasksById.clear();
    m_phases.clear();
    m_openPhases.clear();
    emit changed();
    load();
}

bool ProjectExportSheetModel::loading() const {
    // Tasks and files arrive separately, and both have to be in.
    return !m_tasksLoaded || !m_library || m_library->state().status == ViewStatus::loading;
}

QString ProjectExportSheetModel::note() const {
    // No phase means the whole project, so the note does not depend on a single choice.
    if (!filesIn(std::nullopt).isEmpty())
        return QStringLiteral("Attached files stay on this device and are not part of sync.");
    return QStringLiteral("There are no attached files, so this export will be a text file.");
}

bool ProjectExportSheetModel::packaging() const { return m_library && m_library->state().zipProgress.has_value(); }

QString ProjectExportSheetModel::progressText() const {
    if (!packaging())
        return {};
    const auto [done, total] = *m_library->state().zipProgress;
    return QStringLiteral("Packaging %1 of %2 files…").arg(done).arg(total);
}

double ProjectExportSheetModel::progressValue() const {
    if (!progressKnown())
        return 0;
    const auto [done, total] = *m_library->state().zipProgress;
    // 3 of 4 gives 0.75. progressKnown() has already ruled out missing progress and a total of 0.
    return double(done) / double(total);
}

bool ProjectExportSheetModel::progressKnown() const { return packaging() && m_library->state().zipProgress->second > 0; }

std::optional<QString> ProjectExportSheetModel::labelOf(const std::optional<QString> &phaseId) const {
    for (const PhaseRef &phase : m_phases) {
        // An empty optional equals no id, so the choice of all tasks ends up without a label.
        if (phase.id == phaseId)
            return phase.pickerLabel();
    }
    return std::nullopt;
}

QList<Task> ProjectExportSheetModel::tasksIn(const std::optional<QString> &phaseId) const {
    return TaskExportUsecases::selection(phaseId, m_tasks);
}

QList<TaskAttachment> ProjectExportSheetModel::filesIn(const std::optional<QString> &phaseId) const {
    if (!m_library)
        return {};
    // A file whose task went after the files were read is not exported.
    QList<TaskAttachment> files;
    for (const TaskAttachment &file : m_library->state().entries) {
        const auto task = m_tasksById.constFind(file.taskId());
        // Without a phase id, a file counts as soon as its task is known; with one, the task's
        // scope phase must match too. With one file on a task in phase p and one on a task without
        // a phase, no id gives both and p gives the first.
        if (task != m_tasksById.constEnd() && (!phaseId || task->scopePhaseId() == phaseId))
            files.append(file);
    }
    return files;
}

QString ProjectExportSheetModel::summary(const std::optional<QString> &phaseId) const {
    const qsizetype tasks = tasksIn(phaseId).size();
    if (tasks == 0)
        return QStringLiteral("Nothing to export");
    QString text = counted(tasks, QStringLiteral("task"), QStringLiteral("tasks"));
    const QList<TaskAttachment> files = filesIn(phaseId);
    if (files.isEmpty())
        return text + QStringLiteral(" · text file");
    // The size is the sum of the files as stored, before packing. Three tasks with two files read
    // "3 tasks · 2 files", followed by that size and "zip".
    qint64 bytes = 0;
    for (const TaskAttachment &file : files)
        bytes += file.sizeBytes();
    return text + QStringLiteral(" · ") + counted(files.size(), QStringLiteral("file"), QStringLiteral("files")) +
           QStringLiteral(" · ") + AttachmentUsecases::formatSize(bytes) + QStringLiteral(" zip");
}

void ProjectExportSheetModel::refresh() {
    // Nothing read is no choice: the choices come with the first read that succeeds.
    if (!m_tasksLoaded || m_readFailed)
        return;
    QList<ProjectExportChoices::Choice> rows;
    // The empty id stands for the whole project. A choice without tasks keeps its row but is
    // disabled.
    rows.append({QString(), QStringLiteral("All tasks"), summary(std::nullopt), !m_tasks.isEmpty()});
    for (const PhaseRef &phase : m_openPhases)
        rows.append({phase.id, phase.pickerLabel(), summary(phase.id), !tasksIn(phase.id).isEmpty()});
    m_choices->update(rows);
    emit changed();
}

void ProjectExportSheetModel::onLibraryChanged() {
    if (!m_library)
        return;
    // Clearing the error emits stateChanged, which leads back here without one and refreshes then,
    // so this call can simply return.
    if (const std::optional<QString> error = m_library->state().error) {
        if (ProviderContainer *c = container())
            c->get(toastsProvider)->showErrorToast(*error);
        m_library->clearError();
        return;
    }
    refresh();
}

void ProjectExportSheetModel::choose(const QString &phaseId, QQuickItem *origin) {
    // QML passes the row's phase id; the empty one becomes an empty optional, the form the
    // selection methods use for everything.
    choose(phaseId.isEmpty() ? std::nullopt : std::optional<QString>(phaseId), shareOriginOf(origin));
}

void ProjectExportSheetModel::choose(const std::optional<QString> &phaseId, std::optional<QRectF> origin) {
    // The library takes one share at a time and outlives the sheet, so a share begun from an
    // earlier sheet blocks a new one here too.
    if (!m_tasksLoaded || !m_library || packaging())
        return;
    // A project deleted (here or by sync) leaves no key to name the export by.
    if (m_projectKey.isEmpty()) {
        if (ProviderContainer *c = container())
            c->get(toastsProvider)->showErrorToast(kProjectGone);
        return;
    }
    // The same test that disables a row, repeated for calls that do not come from an enabled one.
    if (tasksIn(phaseId).isEmpty())
        return;
    const QList<TaskAttachment> files = filesIn(phaseId);
    if (files.isEmpty()) {
        // Started first: it copies what it needs before the sheet (and this model) goes.
        exportText(phaseId, origin);
        emit closeRequested();
        return;
    }
    const std::optional<QString> label = labelOf(phaseId);
    const ExportManifest manifest = ProjectFileExportUsecases::manifest(
        m_tasks, QDateTime::currentDateTime(), phaseId, label, m_phases, m_projectKey, m_projectName);
    // Not awaited: the library carries the share on by itself, and its progress and errors come
    // back through onLibraryChanged() while this sheet is open. Without a phase the selection is
    // labelled "all".
    m_library->share(label.value_or(QStringLiteral("all")), files, manifest.text, manifest.fileName, m_projectName,
                     origin);
}

QCoro::Task<void> ProjectExportSheetModel::exportText(std::optional<QString> phaseId, std::optional<QRectF> origin) {
    ProviderContainer *c = container();
    if (!c)
        co_return;
    const std::optional<QString> label = labelOf(phaseId);
    // Everything the export needs is copied first: the sheet may be gone when it finishes.
    const std::shared_ptr<Toasts> toasts = c->get(toastsProvider);
    const std::shared_ptr<TaskExportService> exports = c->get(taskExportServiceProvider);
    // Picked before the wait, while the model's task list is still there to pick from.
    const QList<Task> selection = tasksIn(phaseId);
    std::optional<QString> error;
    try {
        error = co_await exports->share(m_tasks, label, m_phases, m_projectKey, m_projectName, origin, selection);
    } catch (const std::exception &failure) {
        AppLogger::warn(QStringLiteral("The task export failed: ") + QString::fromUtf8(failure.what()));
        error = QStringLiteral("That export could not be shared.");
    }
    // Only locals are used after the wait, so the result can be shown without asking whether the
    // model still exists.
    if (error)
        toasts->showErrorToast(*error);
}

} // namespace tovrin
