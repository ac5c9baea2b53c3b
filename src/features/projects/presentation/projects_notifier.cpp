/*
 * Holds the state behind the projects list and turns user actions into service writes. build
 * subscribes to streams of projects, tasks, focus sessions and tags; their handlers copy m_state,
 * change the copy and pass it to setState, which rebuilds the list models and then signals. Health
 * is derived from the latest projects, tasks and sessions together, so it is worked out again
 * whenever one of them arrives or the hour changes. Actions called from QML start coroutines whose
 * failures end in the log and a toast, because no caller waits for them.
 */
#include "projects_notifier.h"

#include "core/db/app_database.h"
#include "core/db/db_errors.h"
#include "core/enums/enum_names.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/focus/domain/health_usecases.h"
#include "features/focus/focus_providers.h"
#include "features/projects/domain/project_tag_usecases.h"
#include "features/projects/project_providers.h"
#include "features/tasks/task_providers.h"

#include <QJSEngine>
#include <QPointer>
#include <QQmlEngine>

#include <sqlite3.h>

#include <algorithm>

namespace tovrin {
namespace {

// A role's position here is the index of its value in the row that card builds in refreshModels,
// so the two lists must change together.
const QList<QByteArray> kCardRoles{"projectId", "name",      "projectKey", "description", "color",
                                   "status",    "health",    "openCount",  "doneCount",   "tags",
                                   "access"};
// shownCard reads "cards" by its position, 3, so moving it here means changing that index too.
const QList<QByteArray> kRowRoles{"kind", "title", "groupKey", "cards"};
const QList<QByteArray> kTagChoiceRoles{"name", "label", "color", "selected"};
const QList<QByteArray> kCatalogRoles{"tagId", "name", "color", "usage", "usageText"};

// What the user reads for a failure: our own refusals as they are, store failures as a sentence.
QString sentenceFor(std::exception_ptr error, const QString &fallback) {
    // Rethrowing is how the type behind an exception_ptr is found. Only a ProjectStateError
    // carries text meant for the user; any other exception gives the fallback, and its details go
    // to the log in runReported.
    try {
        std::rethrow_exception(error);
    } catch (const ProjectStateError &e) {
        return e.message();
    } catch (...) {
        return fallback;
    }
}

// A QSet has no fixed iteration order, so the names go through sorted before they become a list
// that a view shows.
QVariantList tagBadges(const QSet<QString> &names) {
    QVariantList out;
    for (const QString &name : ProjectTagUsecases::sorted(names))
        out.append(QVariantMap{{QStringLiteral("name"), name},
                               {QStringLiteral("label"), ProjectTagUsecases::label(name)},
                               {QStringLiteral("color"), QColor::fromRgba(ProjectTagUsecases::colorValue(name))}});
    return out;
}

QString usageText(int count) {
    if (count == 0)
        return QStringLiteral("Not used");
    return QString::number(count) + (count == 1 ? QStringLiteral(" project") : QStringLiteral(" projects"));
}

// Take out at the old index, insert at the new one clamped to the shortened list.
template <class T> void moveItem(QList<T> &list, int oldIndex, int newIndex) {
    // newIndex is the place the item ends up at: moving 0 to 2 in A, B, C, D leaves B, C, D and
    // then gives B, C, A, D. oldIndex is not checked here, so callers must make sure it is in
    // range.
    T item = list.takeAt(oldIndex);
    list.insert(std::clamp(newIndex, 0, int(list.size())), std::move(item));
}

} // namespace

// An empty clock is replaced by the stored-time clock, so updateHealth can call m_clock without a
// check. An empty writeRefusal is kept as it is and means that no project is blocked; each use
// tests for it.
ProjectsNotifier::ProjectsNotifier(std::shared_ptr<ProjectService> projects, std::shared_ptr<TaskService> tasks,
                                   std::shared_ptr<FocusService> focus, std::shared_ptr<ToastSink> toasts,
                                   WriteRefusal writeRefusal, ProjectClock clock, QObject *parent)
    : QObject(parent), m_projects(std::move(projects)), m_tasks(std::move(tasks)), m_focus(std::move(focus)),
      m_toasts(std::move(toasts)), m_writeRefusal(std::move(writeRefusal)),
      m_clock(clock ? std::move(clock) : ProjectClock(&db::currentStoredTime)), m_rowsModel(kRowRoles, "key"),
      m_reorderModel(kCardRoles, "key"),
      m_tagChoiceModel(kTagChoiceRoles, "key"), m_catalogModel(kCatalogRoles, "key") {
    // The loads report through stateChanged as well, so bindings that depend on load progress
    // update even when m_state itself has not changed. They watch nothing until build hands them
    // their streams.
    for (StreamsLoad *load : {&m_load, &m_listLoad, &m_countsLoad, &m_sessionsLoad, &m_tagsLoad})
        connect(load, &StreamsLoad::changed, this, &ProjectsNotifier::stateChanged);
}

ProjectsNotifier::~ProjectsNotifier() = default;

// An empty string means there is no role on the project. Ended access is tested before the kind of
// role, so a viewer whose access has ended reads as "ended" and not "viewOnly".
QString ProjectsNotifier::accessOf(const QString &projectId) const {
    const std::optional<ProjectRole> role = m_projects ? m_projects->roleOn(projectId) : std::nullopt;
    if (!role)
        return QString();
    if (m_projects->accessEnded(projectId))
        return QStringLiteral("ended");
    return *role == ProjectRole::viewer ? QStringLiteral("viewOnly") : QStringLiteral("shared");
}

void ProjectsNotifier::build() {
    // The projects stream doubles as the mark that build has run. A second call does nothing until
    // retry has reset it.
    if (m_projectsStream)
        return;
    // The shared and view-only marks follow the roles.
    if (m_projects && m_projects->roles())
        connect(m_projects->roles().get(), &ProjectRolesSnapshot::changed, this, [this] {
            refreshModels();
            emit stateChanged();
        });
    // A failed tasks, sessions or tags stream sets only the message and leaves the status alone,
    // so projects already read stay on show. The projects stream has its own handler below, which
    // also turns the status to error.
    const auto failed = [this](const QString &message) {
        ProjectsState next = m_state;
        next.error = message;
        setState(std::move(next));
    };

    m_projectsStream = m_projects->watchAll();
    m_projectsStream->onValue(this, [this](const QList<Project> &projects) { onProjects(projects); });
    connect(m_projectsStream.get(), &db::QueryStreamBase::failed, this, [this](const QString &message) {
        ProjectsState next = m_state;
        next.status = ViewStatus::error;
        next.error = message;
        setState(std::move(next));
    });

    m_tasksStream = m_tasks->watchAll();
    m_tasksStream->onValue(this, [this](const QList<Task> &tasks) { onTasks(tasks); });
    connect(m_tasksStream.get(), &db::QueryStreamBase::failed, this, failed);

    m_sessionsStream = m_focus->watchAll();
    m_sessionsStream->onValue(this, [this](const QList<WorkSession> &sessions) { onSessions(sessions); });
    connect(m_sessionsStream.get(), &db::QueryStreamBase::failed, this, failed);
    // m_load covers the three main streams together, while the separate loads keep them apart so
    // that failureOf can name the part that could not be read.
    m_load.watch(m_projectsStream.get());
    m_load.watch(m_tasksStream.get());
    m_load.watch(m_sessionsStream.get());
    m_listLoad.watch(m_projectsStream.get());
    m_countsLoad.watch(m_tasksStream.get());
    m_sessionsLoad.watch(m_sessionsStream.get());

    m_fromAccountStream = m_projects->watchFromAccount();
    // No model row depends on these ids, so the signal goes out without refreshModels. Until the
    // first value arrives m_fromAccount stays unset, which deleteRefusal treats differently from
    // an empty set.
    m_fromAccountStream->onValue(this, [this](const QSet<QString> &ids) {
        m_fromAccount = ids;
        emit stateChanged();
    });

    m_tagsStream = m_projects->watchTags();
    m_tagsStream->onValue(this, [this](const ProjectTagsByProject &tags) { onProjectTags(tags); });
    connect(m_tagsStream.get(), &db::QueryStreamBase::failed, this, failed);

    // Seeding the catalog is best effort: the catalog stream shows whatever is there.
    [](std::shared_ptr<ProjectService> service) -> QCoro::Task<> {
        // The service comes in as a parameter because the coroutine outlives this call: its frame
        // then holds a share of the service, where a capture would vanish with the temporary
        // lambda. build goes on without waiting for it.
        try {
            co_await service->ensureStarterCatalog();
        } catch (...) {
            AppLogger::warn(QStringLiteral("The starter tags could not be added: ") + AppLogger::describe(std::current_exception()));
        }
    }(m_projects);
    m_catalogStream = m_projects->watchTagCatalog();
    m_catalogStream->onValue(this, [this](const QList<ProjectTag> &catalog) { onTagCatalog(catalog); });
    connect(m_catalogStream.get(), &db::QueryStreamBase::failed, this, failed);
    m_tagsLoad.watch(m_tagsStream.get());
    m_tagsLoad.watch(m_catalogStream.get());
}

void ProjectsNotifier::retry() {
    // Before the first build there is nothing to try again.
    if (!m_projectsStream)
        return;
    m_projectsStream.reset();
    m_tasksStream.reset();
    m_sessionsStream.reset();
    m_tagsStream.reset();
    m_catalogStream.reset();
    ProjectsState next = m_state;
    // Projects from the last good read are kept, so a retry shows them as ready and falls back to
    // loading only when there are none.
    next.status = next.projects.isEmpty() ? ViewStatus::loading : ViewStatus::ready;
    next.error.reset();
    setState(std::move(next));
    // Must follow the resets, or the guard in build would return at once. Clearing the error first
    // also means that a failure reported by the new streams is not wiped.
    build();
}

// Names the parts that failed in one sentence, or returns an empty string when none did. withTags
// lets a caller leave the tags out of it.
QString ProjectsNotifier::failureOf(bool withTags) const {
    QStringList parts;
    if (m_countsLoad.value() == LoadState::Failed)
        parts << QStringLiteral("task counts");
    if (m_sessionsLoad.value() == LoadState::Failed)
        parts << QStringLiteral("focus sessions");
    if (withTags && m_tagsLoad.value() == LoadState::Failed)
        parts << QStringLiteral("tags");
    if (parts.isEmpty())
        return QString();
    // The last part is taken off so that "and" can stand before it: task counts, focus sessions
    // and tags give "Task counts, focus sessions and tags could not be read", while a single part
    // needs no joining.
    QString named = parts.takeLast();
    if (!parts.isEmpty())
        named = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + named;
    named[0] = named[0].toUpper();
    return named + QStringLiteral(" could not be read");
}

void ProjectsNotifier::onProjects(const QList<Project> &projects) {
    ProjectsState next = m_state;
    next.projects = projects;
    next.status = projects.isEmpty() ? ViewStatus::empty : ViewStatus::ready;
    next.error.reset();
    // Health is worked out on the copy before it is published, so the new list never appears with
    // the health of the old one.
    updateHealth(next);
    setState(std::move(next));
}

void ProjectsNotifier::onTasks(const QList<Task> &tasks) {
    // The tasks are kept grouped by project because updateHealth needs them again when projects,
    // sessions or the hour change without a new task list.
    m_lastTasks.clear();
    ProjectsState next = m_state;
    next.taskSummaryByProject.clear();
    for (const Task &task : tasks) {
        m_lastTasks[task.projectId()].append(task);
        // Indexing creates a missing summary, so the first task of a project starts its counts.
        // Three tasks with one done end as two open and one done.
        ProjectTaskSummary &summary = next.taskSummaryByProject[task.projectId()];
        if (task.isDone())
            ++summary.doneCount;
        else
            ++summary.openCount;
    }
    updateHealth(next);
    setState(std::move(next));
}

void ProjectsNotifier::onSessions(const QList<WorkSession> &sessions) {
    // Must be refilled before updateHealth runs, which reads the sessions from this member and not
    // from the state it is given.
    m_lastSessions.clear();
    for (const WorkSession &session : sessions)
        m_lastSessions[session.projectId()].append(session);
    ProjectsState next = m_state;
    updateHealth(next);
    setState(std::move(next));
}

void ProjectsNotifier::onProjectTags(const ProjectTagsByProject &tags) {
    ProjectsState next = m_state;
    next.tagsByProject = tags;
    QSet<QString> held;
    for (const QSet<QString> &names : tags)
        held.unite(names);
    // A tag that no project holds any more drops out of the filter: with a and b chosen and only a
    // still held, the filter becomes just a.
    next.tagFilter.intersect(held);
    setState(std::move(next));
}

// Health depends on the current time, so it can change while the data stays the same. The state is
// replaced only when some project's health differs, which spares the models a rebuild in an hour
// that changed nothing.
void ProjectsNotifier::follow(WallClockTicker &ticker) {
    connect(&ticker, &WallClockTicker::hourChanged, this, [this] {
        ProjectsState next = m_state;
        updateHealth(next);
        if (next.healthByProject != m_state.healthByProject)
            setState(std::move(next));
    });
}

void ProjectsNotifier::onTagCatalog(const QList<ProjectTag> &catalog) {
    ProjectsState next = m_state;
    next.tagCatalog = catalog;
    setState(std::move(next));
}

ProjectsNotifier *ProjectsNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, projectsNotifierProvider);
}

// Each change of m_state goes through here. The models are refreshed before the signal, so whoever
// reacts to stateChanged finds models that match the new state.
void ProjectsNotifier::setState(ProjectsState state) {
    m_state = std::move(state);
    refreshModels();
    emit stateChanged();
}

void ProjectsNotifier::updateHealth(ProjectsState &state) const {
    // The time is read once, so all projects in a pass are judged at the same moment. The results
    // go into the state passed in; m_state is untouched until the caller hands that state to
    // setState.
    const QDateTime now = m_clock();
    state.healthByProject.clear();
    for (const Project &project : state.projects)
        state.healthByProject.insert(project.id(),
                                     HealthUsecases::healthOf(now, project, m_lastSessions.value(project.id()),
                                                              m_lastTasks.value(project.id())));
}

void ProjectsNotifier::refreshModels() {
    // Builds one project's row with its values in the order of kCardRoles. The grouped list and
    // the reorder list both use it, so a card reads the same in either.
    const auto card = [this](const Project &p) {
        const ProjectTaskSummary summary = m_state.taskSummaryFor(p.id());
        return KeyedListModel::Row{p.id(),
                                   {p.id(), p.name(), p.key(), p.description().value_or(QString()), p.color(),
                                    enumName(p.status()), enumName(m_state.healthFor(p)), summary.openCount,
                                    summary.doneCount, tagBadges(m_state.tagsFor(p.id())), accessOf(p.id())}};
    };
    // The numeric status is the index into these titles and into groups, so ProjectStatus must run
    // from 0 to 2 in this order. Another value would index past the arrays.
    static const QString kTitles[3] = {QStringLiteral("Active"), QStringLiteral("Parked"), QStringLiteral("Archived")};
    QList<QVariantMap> groups[3];
    for (const Project &p : m_state.filtered()) {
        const KeyedListModel::Row row = card(p);
        QVariantMap map;
        for (int i = 0; i < kCardRoles.size(); ++i)
            map.insert(QString::fromLatin1(kCardRoles.at(i)), row.values.at(i));
        // The size before appending is the card's zero-based place within its own group, not
        // within the whole list.
        map.insert(QStringLiteral("index"), groups[int(p.status())].size());
        groups[int(p.status())].append(map);
    }
    QList<KeyedListModel::Row> rows;
    for (int g = 0; g < 3; ++g) {
        if (groups[g].isEmpty())
            continue;
        const QString groupKey = enumName(ProjectStatus(g));
        rows.append({QStringLiteral("group-") + groupKey, {QStringLiteral("header"), kTitles[g], groupKey, QVariantList()}});
        // Cuts the group into rows of m_columns cards. With two columns, projects p1, p2 and p3
        // give a row keyed "p1+p2" and a row keyed "p3". The step must be at least 1 or the loop
        // would not end, which is why setColumns clamps.
        for (int i = 0; i < groups[g].size(); i += m_columns) {
            QVariantList cards;
            QStringList ids;
            for (int j = i; j < std::min<int>(i + m_columns, int(groups[g].size())); ++j) {
                cards.append(groups[g].at(j));
                ids.append(groups[g].at(j).value(QStringLiteral("projectId")).toString());
            }
            // The key is built from the ids in the row, so a row whose cards change gets a new
            // key. The "group-" prefix on headers keeps their keys apart from these.
            rows.append({ids.join(u'+'), {QStringLiteral("cards"), kTitles[g], groupKey, cards}});
        }
    }
    m_rowsModel.setRows(rows);

    QList<KeyedListModel::Row> active;
    // Taken from the active projects rather than the filtered ones, so its rows line up with the
    // indices that reorderActive applies to the same list.
    for (const Project &p : m_state.active())
        active.append(card(p));
    m_reorderModel.setRows(active);

    QList<KeyedListModel::Row> choices;
    for (const QString &name : m_state.availableTags())
        choices.append({name,
                        {name, ProjectTagUsecases::label(name), QColor::fromRgba(ProjectTagUsecases::colorValue(name)),
                         m_state.tagFilter.contains(name)}});
    m_tagChoiceModel.setRows(choices);

    QList<KeyedListModel::Row> catalog;
    for (const ProjectTag &tag : m_state.tagCatalog) {
        // Usage is looked up by tag name, while the row is keyed by tag id, so a renamed tag keeps
        // its row.
        const int usage = m_state.usageCount(tag.name());
        catalog.append({tag.id(), {tag.id(), tag.name(), QColor::fromRgba(tag.colorValue()), usage, usageText(usage)}});
    }
    m_catalogModel.setRows(catalog);
}

QString ProjectsNotifier::statusName() const {
    switch (m_state.status) {
    // A state that has not started loading is reported as loading too, so the view has one case
    // fewer to handle.
    case ViewStatus::initial:
    case ViewStatus::loading:
        return QStringLiteral("loading");
    default:
        return enumName(m_state.status);
    }
}

void ProjectsNotifier::setColumns(int columns) {
    // Zero becomes 1 and 5 becomes 2. The card rows are cut by column count, so a real change has
    // to rebuild the models before it is announced.
    columns = std::clamp(columns, 1, 2);
    if (columns == m_columns)
        return;
    m_columns = columns;
    refreshModels();
    emit columnsChanged();
}

QVariantMap ProjectsNotifier::shownCard(const QString &projectId) const {
    // Searches only what the grouped list shows, so a project hidden by a filter gives an empty
    // map. Header rows hold an empty card list and need no special case.
    for (const KeyedListModel::Row &row : m_rowsModel.rows())
        for (const QVariant &card : row.values.at(3).toList())
            if (card.toMap().value(QStringLiteral("projectId")).toString() == projectId)
                return card.toMap();
    return {};
}

QString ProjectsNotifier::filterName() const { return m_state.filter ? enumName(*m_state.filter) : QString(); }

// Blocks a write by throwing, so callers run it before they touch the service. Called from QML,
// the sentence reaches the user through runReported, which shows a ProjectStateError's own
// message.
void ProjectsNotifier::refuseIfReadOnly(const QString &projectId) const {
    if (!m_writeRefusal)
        return;
    if (std::optional<QString> refusal = m_writeRefusal(projectId))
        throw ProjectStateError(*refusal);
}

bool ProjectsNotifier::canWrite(const QString &projectId) const { return !m_writeRefusal || !m_writeRefusal(projectId); }

QString ProjectsNotifier::writeRefusal(const QString &projectId) const {
    return m_writeRefusal ? m_writeRefusal(projectId).value_or(QString()) : QString();
}

QString ProjectsNotifier::deleteRefusal(const QString &projectId) const {
    // A write block is answered first; the service's own reasons against deleting are asked only
    // when the project can be written.
    if (std::optional<QString> refusal = m_writeRefusal ? m_writeRefusal(projectId) : std::nullopt)
        return *refusal;
    // Until the account's projects are read, any project may be one of them.
    const bool fromAccount = !m_fromAccount || m_fromAccount->contains(projectId);
    return m_projects ? m_projects->deleteRefusal(projectId, fromAccount).value_or(QString()) : QString();
}

QCoro::Task<bool> ProjectsNotifier::createProject(QColor color, QString description, QString name, QStringList tags) {
    // The notifier can be destroyed while the write is pending. The guarded pointer shows that
    // afterwards, and the local share keeps the service alive until the write ends.
    QPointer<ProjectsNotifier> self(this);
    std::shared_ptr<ProjectService> service = m_projects;
    QString failure;
    try {
        // The row and its tags are one write: a failure leaves no project behind to be created
        // again by the next try.
        co_await service->create(color, description, name, tags);
        co_return true;
    } catch (const db::SqliteError &e) {
        AppLogger::warn(QStringLiteral("A project could not be created: ") + e.message());
        // Two creates in flight can derive the same key; the second insert meets the unique key.
        failure = e.code() == SQLITE_CONSTRAINT_UNIQUE ? kDuplicateKey : kCreateFailed;
    } catch (...) {
        AppLogger::warn(QStringLiteral("A project could not be created: ") + AppLogger::describe(std::current_exception()));
        failure = kCreateFailed;
    }
    // Success leaves the state alone; a failure is put into error and also returned as false, so
    // the caller can tell the two apart.
    if (self) {
        ProjectsState next = self->m_state;
        next.error = failure;
        self->setState(std::move(next));
    }
    co_return false;
}

QCoro::Task<void> ProjectsNotifier::editProject(QColor color, QString description, QString name, Project opened,
                                                QStringList openedTags, QStringList tags) {
    refuseIfReadOnly(opened.id());
    std::shared_ptr<ProjectService> service = m_projects;
    // Read only to learn whether the project still exists; the edit below is measured against the
    // opened values. From here on only locals are used, so the notifier may go away during the
    // awaits.
    std::optional<Project> stored = co_await service->findById(opened.id());
    if (!stored)
        throw ProjectStateError(kProjectGone);
    // Blank text becomes no description at all: "  " gives nothing and " a " gives "a".
    const auto asSaved = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::optional<QString>() : std::optional<QString>(trimmed);
    };
    // Like with like: the opened values as a save would write them, so a name or description
    // stored with blanks around it is not rewritten by a save that left it alone.
    const Project openedAsSaved = opened.copyWith(
        {.name = opened.name().trimmed(), .description = asSaved(opened.description().value_or(QString()))});
    // Both sides start from opened, so they differ only in what the user changed. Building this
    // from stored would make changes that arrived while the sheet was open look like the user's
    // own.
    const Project edited = opened.copyWith({.name = name.trimmed(), .color = color, .description = asSaved(description)});
    co_await service->update(openedAsSaved, edited);
    // Only the tags the user added or removed: the others stay as sync left them.
    co_await service->changeTags(opened.id(), openedTags, tags);
}

QCoro::Task<void> ProjectsNotifier::setStatus(QString projectId, ProjectStatus status) {
    refuseIfReadOnly(projectId);
    co_await m_projects->setStatus(projectId, status);
}

QCoro::Task<void> ProjectsNotifier::deleteProject(QString projectId) {
    refuseIfReadOnly(projectId);
    co_await m_projects->deleteProject(projectId);
}

QCoro::Task<void> ProjectsNotifier::reorderActive(int oldIndex, int newIndex) {
    QList<Project> active = m_state.active();
    // Indices count active projects only. Both must be in range, so the clamp in moveItem has no
    // effect here.
    if (oldIndex < 0 || oldIndex >= active.size() || newIndex < 0 || newIndex >= active.size())
        co_return;
    moveItem(active, oldIndex, newIndex);
    QHash<QString, int> position;
    for (int i = 0; i < active.size(); ++i)
        position.insert(active.at(i).id(), i);
    QList<Project> sorted = m_state.projects;
    // Active projects come first in their new order, the rest follow by sortOrder. With active P1,
    // parked X and active P2, moving 0 to 1 gives P2, P1, X.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Project &a, const Project &b) {
        const bool aActive = position.contains(a.id());
        const bool bActive = position.contains(b.id());
        if (aActive && bActive)
            return position.value(a.id()) < position.value(b.id());
        if (aActive != bActive)
            return aActive;
        return a.sortOrder() < b.sortOrder();
    });
    ProjectsState next = m_state;
    next.projects = sorted;
    // The new order is shown before the write is awaited, so the dropped row stays where the user
    // put it in the meantime.
    setState(std::move(next));
    co_await m_projects->reorder(active);
}

void ProjectsNotifier::setFilter(std::optional<ProjectStatus> filter) {
    ProjectsState next = m_state;
    next.filter = filter;
    setState(std::move(next));
}

// Gives the refusal twice, as the return value and in the state's error. An empty result means the
// name may be used, and it leaves any earlier error in place.
std::optional<QString> ProjectsNotifier::refuseTagName(const QString &name) {
    std::optional<QString> refusal = ProjectTagUsecases::validate(name);
    if (refusal) {
        ProjectsState next = m_state;
        next.error = *refusal;
        setState(std::move(next));
    }
    return refusal;
}

QCoro::Task<std::optional<ProjectTag>> ProjectsNotifier::createTag(QString name) {
    if (refuseTagName(name))
        co_return std::nullopt;
    co_return co_await m_projects->createTag(name);
}

QCoro::Task<bool> ProjectsNotifier::renameTag(ProjectTag tag, QString newName) {
    if (refuseTagName(newName))
        co_return false;
    QPointer<ProjectsNotifier> self(this);
    const bool renamed = co_await m_projects->renameTag(tag, newName);
    if (!renamed && self) {
        // Refused because the entry is gone (deleted on another device, say), not because the
        // name is taken: say so rather than blame the name.
        const QList<ProjectTag> &catalog = self->m_state.tagCatalog;
        const bool exists = std::ranges::any_of(catalog, [&](const ProjectTag &t) { return t.id() == tag.id(); });
        ProjectsState next = self->m_state;
        next.error = exists ? ProjectTagUsecases::alreadyExists(newName) : kTagGone;
        self->setState(std::move(next));
    }
    co_return renamed;
}

QCoro::Task<void> ProjectsNotifier::deleteTag(QString tagId) { co_await m_projects->deleteTag(tagId); }

// Only oldIndex is checked, as moveItem clamps the other: with three tags, a newIndex of 5 lands
// at 2. Unlike reorderActive this does not change the state itself; the order shown changes when
// onTagCatalog receives a new catalog.
QCoro::Task<void> ProjectsNotifier::reorderTags(int oldIndex, int newIndex) {
    QList<ProjectTag> catalog = m_state.tagCatalog;
    if (oldIndex < 0 || oldIndex >= catalog.size())
        co_return;
    moveItem(catalog, oldIndex, newIndex);
    QStringList ids;
    for (const ProjectTag &tag : catalog)
        ids.append(tag.id());
    co_await m_projects->reorderTags(ids);
}

// The operation is already running when it arrives, since QCoro tasks start at once; an exception
// it threw early is held in the task and surfaces at the await. Callers drop the returned task, so
// failures have to be caught here.
QCoro::Task<> ProjectsNotifier::runReported(QCoro::Task<> operation, QString what) {
    QPointer<ProjectsNotifier> self(this);
    // A share of its own lets a failure still be shown when the notifier is gone by then.
    std::shared_ptr<ToastSink> toasts = m_toasts;
    try {
        co_await std::move(operation);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(error));
        if (toasts)
            toasts->showError(sentenceFor(error, kChangeFailed));
    }
}

void ProjectsNotifier::setFilter(const QString &statusName) {
    // An empty name clears the filter, while a name that matches no status leaves the current one
    // in place.
    if (statusName.isEmpty())
        setFilter(std::optional<ProjectStatus>());
    else if (auto status = enumFromName<ProjectStatus>(statusName))
        setFilter(status);
}

void ProjectsNotifier::toggleTagFilter(const QString &name) {
    ProjectsState next = m_state;
    // remove returns true when the name was in the set, so a single test both switches a chosen
    // tag off and tells when to add it.
    if (!next.tagFilter.remove(name))
        next.tagFilter.insert(name);
    setState(std::move(next));
}

void ProjectsNotifier::clearTagFilter() {
    ProjectsState next = m_state;
    next.tagFilter.clear();
    setState(std::move(next));
}

void ProjectsNotifier::startReordering() {
    ProjectsState next = m_state;
    next.isReordering = true;
    // Reordering works on active projects, so the list is narrowed to them. The filter chosen
    // before is not remembered, and finishReordering leaves this one set.
    next.filter = ProjectStatus::active;
    setState(std::move(next));
}

void ProjectsNotifier::finishReordering() {
    ProjectsState next = m_state;
    next.isReordering = false;
    setState(std::move(next));
}

void ProjectsNotifier::moveActive(int oldIndex, int newIndex) {
    if (!m_projects)
        return;
    runReported(reorderActive(oldIndex, newIndex), QStringLiteral("Reordering projects"));
}

void ProjectsNotifier::changeStatus(const QString &projectId, const QString &statusName) {
    if (!m_projects)
        return;
    // A name that matches no status is ignored without a message.
    if (auto status = enumFromName<ProjectStatus>(statusName))
        runReported(setStatus(projectId, *status), QStringLiteral("Changing a project's status"));
}

void ProjectsNotifier::removeProject(const QString &projectId) {
    if (!m_projects)
        return;
    runReported(deleteProject(projectId), QStringLiteral("Deleting a project"));
}

void ProjectsNotifier::addTag(const QString &name, const QJSValue &done) {
    if (!m_projects)
        return;
    // The lambda captures nothing and takes its inputs by value, because the coroutine frame keeps
    // parameters across the await but not the captures of a temporary lambda.
    [](QPointer<ProjectsNotifier> self, QString name, QJSValue done) -> QCoro::Task<> {
        std::optional<ProjectTag> tag;
        // Told where the name was typed; a store that failed is told by a toast.
        const std::optional<QString> refusal = self->refuseTagName(name);
        try {
            if (!refusal)
                tag = co_await self->createTag(name);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Adding a tag failed: ") + AppLogger::describe(std::current_exception()));
            if (self && self->m_toasts)
                self->m_toasts->showError(kChangeFailed);
        }
        // There are three outcomes: the name and "" when added, null and the sentence when
        // refused, null and "" when the store failed and a toast told of it. Once the notifier is
        // gone, done is not called.
        if (self && done.isCallable())
            done.call({tag ? QJSValue(tag->name()) : QJSValue(QJSValue::NullValue), refusal.value_or(QString())});
    }(this, name, done);
}

void ProjectsNotifier::renameTagById(const QString &tagId, const QString &newName) {
    if (!m_projects)
        return;
    // The tag is looked up because renameTag needs the whole entry; an id that is no longer in the
    // catalog does nothing.
    for (const ProjectTag &tag : m_state.tagCatalog) {
        if (tag.id() == tagId) {
            runReported([](QPointer<ProjectsNotifier> self, ProjectTag tag, QString newName) -> QCoro::Task<> {
                const bool renamed = co_await self->renameTag(tag, newName);
                // The row falls back to the stored name; the refusal is told, not left silent.
                if (!renamed && self && self->m_toasts && self->m_state.error)
                    self->m_toasts->showError(*self->m_state.error);
            }(this, tag, newName),
                        QStringLiteral("Renaming a tag"));
            return;
        }
    }
}

void ProjectsNotifier::removeTag(const QString &tagId) {
    if (!m_projects)
        return;
    runReported(deleteTag(tagId), QStringLiteral("Deleting a tag"));
}

void ProjectsNotifier::moveTag(int oldIndex, int newIndex) {
    if (!m_projects)
        return;
    runReported(reorderTags(oldIndex, newIndex), QStringLiteral("Reordering tags"));
}

QVariantMap ProjectsNotifier::project(const QString &projectId) const {
    const std::optional<Project> p = m_state.byId(projectId);
    if (!p)
        return {};
    return {{QStringLiteral("id"), p->id()},
            {QStringLiteral("key"), p->key()},
            {QStringLiteral("name"), p->name()},
            {QStringLiteral("status"), enumName(p->status())}};
}

const Provider<ProjectsNotifier> projectsNotifierProvider{
    QStringLiteral("projectsNotifierProvider"), [](ProviderContainer &c) {
        std::shared_ptr<ProjectService> projects = c.get(projectServiceProvider);
        std::shared_ptr<TaskService> tasks = c.get(taskServiceProvider);
        std::shared_ptr<FocusService> focus = c.get(focusServiceProvider);
        std::shared_ptr<ToastSink> toasts = c.get(toastSinkProvider);
        // Each project's write block follows the roles; the container keeps them.
        ProviderContainer *container = &c;
        // Runs on each check and not once, so it gives the block in force at that moment. It keeps
        // a plain pointer, so the container must outlive the notifier.
        auto refusal = [container](const QString &projectId) -> std::optional<QString> {
            const std::optional<WriteBlock> &block = container->read(projectWriteBlockProvider, projectId).value();
            return block ? std::optional<QString>(block->toast) : std::nullopt;
        };
        auto notifier = std::make_shared<ProjectsNotifier>(projects, tasks, focus, toasts, refusal);
        // Subscribing comes after construction and before the notifier is handed out, so those who
        // get it need not call build themselves.
        notifier->build();
        notifier->follow(*c.get(wallClockTickerProvider));
        return notifier;
    }};

} // namespace tovrin
