/*
 * Feeds Home's cards by turning the state of the week, project and focus notifiers into texts,
 * fractions and two row models. classBegin fetches the sources from the container and start
 * connects them, then runs the handlers once by hand. After that, changes arrive through onReview,
 * onProjects and onFocus. onProjects also decides which version streams are followed, and
 * onVersions picks a single release from them, using the ids and names that onProjects left
 * behind. Load states take a separate path: loadChanged announces them and the getters work them
 * out when read.
 */
#include "dashboard_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/wall_clock_ticker.h"
#include "dashboard_week_notifier.h"
#include "features/dashboard/domain/dashboard_card_source.h"
#include "features/dashboard/domain/dashboard_usecases.h"
#include "features/focus/domain/time_block_repository.h"
#include "features/focus/focus_providers.h"
#include "features/focus/presentation/focus_notifier.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_providers.h"
#include "features/scopes/domain/scope_service.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/task_providers.h"

#include <QQmlEngine>

#include <algorithm>

namespace tovrin {

namespace {

QString minutes(qint64 value) { return ReviewUsecases::formatMinutes(value); }

} // namespace

// The role lists here must keep the order in which onReview and onProjects fill their rows.
DashboardState::DashboardState(QObject *parent)
    : QObject(parent),
      m_chartRows({QByteArrayLiteral("projectId"), QByteArrayLiteral("name"), QByteArrayLiteral("minutesLine"),
                   QByteArrayLiteral("plannedFraction"), QByteArrayLiteral("trackedFraction"),
                   QByteArrayLiteral("accessibleName")}),
      m_activeRows({QByteArrayLiteral("projectId"), QByteArrayLiteral("name"), QByteArrayLiteral("projectColor"),
                    QByteArrayLiteral("openText"), QByteArrayLiteral("healthText"), QByteArrayLiteral("donePercentText"),
                    QByteArrayLiteral("doneFraction")}) {
    connect(&m_versionsLoad, &StreamsLoad::changed, this, &DashboardState::loadChanged);
    // No source is set yet, so these two calls fill in the zero texts shown until start runs.
    // onProjects would return at once without its notifier, which is why the header is set
    // directly.
    onReview();
    onFocus();
    m_activeHeader = QStringLiteral("Active projects");
}

DashboardState::~DashboardState() = default;

DashboardState::Sources DashboardState::sourcesFrom(ProviderContainer &c) {
    Sources s;
    s.projects = c.get(projectsNotifierProvider);
    s.review = c.get(dashboardWeeklyReviewProvider);
    s.focus = c.get(focusNotifierProvider);
    std::shared_ptr<ScopeService> scopes = c.get(scopeServiceProvider);
    // The function holds the scope service by shared pointer, so the service lives as long as the
    // sources do.
    s.versions = [scopes](const QString &projectId) { return scopes->watchVersions(projectId); };
    s.repositoriesCard = c.get(dashboardRepositoriesCardProvider);
    s.pendingApprovalsCard = c.get(dashboardPendingApprovalsProvider);
    return s;
}

// Runs before QML sets the object's properties. Without a container, or when a provider throws, a
// warning is logged and the cards keep their initial values.
void DashboardState::classBegin() {
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Dashboard: no state container"));
        return;
    }
    // Building a provider can throw, and the exception must not travel on into the QML engine.
    try {
        start(sourcesFrom(*container));
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Dashboard could not start: ") + QString::fromUtf8(e.what()));
    }
}

// Each notifier may be null; its connections are then skipped and its handler copes with the gap.
void DashboardState::start(Sources sources) {
    m_sources = std::move(sources);
    // The switch to the current week comes before the connections, so it does not trigger onReview
    // here; the direct call further down reads the result.
    if (m_sources.review) {
        // Home always shows the current week, whichever week the review screen was left on.
        m_sources.review->thisWeek();
        // Qt calls slots in the order they were connected. The texts are therefore updated before
        // loadChanged tells QML that the load state may differ, and the same order is kept for
        // projects and focus.
        connect(m_sources.review.get(), &DashboardWeekNotifier::changed, this, &DashboardState::onReview);
        connect(m_sources.review.get(), &DashboardWeekNotifier::changed, this, &DashboardState::loadChanged);
    }
    if (m_sources.projects) {
        connect(m_sources.projects.get(), &ProjectsNotifier::stateChanged, this, &DashboardState::onProjects);
        connect(m_sources.projects.get(), &ProjectsNotifier::stateChanged, this, &DashboardState::loadChanged);
    }
    if (m_sources.focus) {
        connect(m_sources.focus.get(), &FocusNotifier::stateChanged, this, &DashboardState::onFocus);
        connect(m_sources.focus.get(), &FocusNotifier::stateChanged, this, &DashboardState::loadChanged);
    }
    // The signals report later changes only, so what the notifiers already hold is read here.
    onReview();
    onProjects();
    onFocus();
    emit cardsChanged();
}

void DashboardState::onReview() {
    std::optional<WeeklyReview> review;
    if (m_sources.review)
        review = m_sources.review->review();
    m_plannedText = minutes(review ? review->plannedMinutes : 0);
    m_focusedText = minutes(review ? review->trackedMinutes : 0);
    m_finishedText = QString::number(review ? review->completedTasks : 0);
    m_planProgress = DashboardUsecases::planProgress(review);

    const QList<ProjectWeekReview> shown = DashboardUsecases::chartRows(review);
    // One scale serves both bars of all shown rows, which makes their lengths comparable. Rows of
    // 120 planned / 90 tracked and 60 / 30 give a scale of 120 and fractions of 1, 0.75, 0.5 and
    // 0.25. Starting at 1 rules out a division by zero.
    qint64 scale = 1;
    for (const ProjectWeekReview &row : shown)
        scale = std::max({scale, row.plannedMinutes, row.trackedMinutes});
    // The lower bound matters for a negative value, which would otherwise give a bar of negative
    // length.
    const auto fraction = [scale](qint64 value) { return std::clamp(double(value) / double(scale), 0.0, 1.0); };
    QList<KeyedListModel::Row> rows;
    for (const ProjectWeekReview &row : shown) {
        const QString name = row.project.name();
        rows.append({row.project.id(),
                     {row.project.id(), name, minutes(row.plannedMinutes) + QStringLiteral(" / ") + minutes(row.trackedMinutes),
                      fraction(row.plannedMinutes), fraction(row.trackedMinutes),
                      name + QStringLiteral(": ") + QString::number(row.plannedMinutes) +
                          QStringLiteral(" planned minutes, ") + QString::number(row.trackedMinutes) +
                          QStringLiteral(" actual minutes")}});
    }
    m_chartRows.setRows(std::move(rows));
    emit weekChanged();
}

// Rebuilds the active rows and the header, then passes on to the release card what concerns it:
// the active ids and the project names.
void DashboardState::onProjects() {
    if (!m_sources.projects)
        return;
    const ProjectsState &state = m_sources.projects->state();
    QHash<QString, QString> names;
    names.reserve(state.projects.size());
    for (const Project &project : state.projects)
        names.insert(project.id(), project.name());
    const QList<Project> active = state.active();
    // What was read shows; what failed shows nothing rather than a zero.
    const bool countsRead = m_sources.projects->countsLoad() == LoadState::Ready;
    const bool healthRead = m_sources.projects->healthLoad() == LoadState::Ready;
    QList<QString> activeIds;
    QList<KeyedListModel::Row> rows;
    for (const Project &project : active) {
        const ProjectTaskSummary summary = state.taskSummaryFor(project.id());
        const int percent = DashboardUsecases::donePercent(summary.openCount, summary.doneCount);
        activeIds.append(project.id());
        // With 3 open and 1 done the row says "3 open" and "25%" with a fraction of 0.25. Counts
        // and health are checked separately, so a failure of one leaves the other visible.
        rows.append({project.id(),
                     {project.id(), project.name(), project.color(),
                      countsRead ? QString::number(summary.openCount) + QStringLiteral(" open") : QString(),
                      healthRead ? DashboardUsecases::healthLabel(state.healthFor(project)) : QString(),
                      countsRead ? QString::number(percent) + u'%' : QString(), countsRead ? percent / 100.0 : 0.0}});
    }
    m_activeRows.setRows(std::move(rows));
    // No count before the projects are read: "(0/3)" would say there are none.
    m_activeHeader = m_sources.projects->listLoad() == LoadState::Ready
                         ? QStringLiteral("Active projects (%1/%2)").arg(active.size()).arg(state.wipCap)
                         : QStringLiteral("Active projects");
    // Has to be compared before the next line moves the new names away.
    const bool namesChanged = names != m_names;
    m_names = std::move(names);
    emit projectsChanged();
    // A changed id list, including a mere change of order, goes through followVersions. If just a
    // name changed, the streams stay and the release line, which contains the project's name, is
    // built again.
    if (activeIds != m_activeIds)
        followVersions(activeIds);
    else if (namesChanged)
        onVersions();
}

// Moves the streams of projects that stay active into a new map, so they keep the values they have
// already delivered. Going from projects A and B to B and C, B's stream is carried over, C's is
// opened, and A's is released with the old map.
void DashboardState::followVersions(const QList<QString> &activeIds) {
    m_activeIds = activeIds;
    if (!m_sources.versions)
        return;
    std::map<QString, VersionsStream> next;
    for (const QString &id : activeIds) {
        if (auto it = m_versions.find(id); it != m_versions.end()) {
            next.emplace(id, std::move(it->second));
            continue;
        }
        VersionsStream stream = m_sources.versions(id);
        // A project without a stream gets no entry, and onVersions passes over it.
        if (!stream)
            continue;
        // The delivered list is ignored because the release is chosen across all followed
        // projects, so onVersions reads the current value of each stream.
        stream->onValue(this, [this](const QList<ProjectVersion> &) { onVersions(); });
        m_versionsLoad.watch(stream.get());
        next.emplace(id, std::move(stream));
    }
    // Streams of projects no longer active stop here.
    m_versions = std::move(next);
    onVersions();
}

void DashboardState::onVersions() {
    // Active projects in list order; a stream that has not delivered (or failed) adds nothing.
    QList<ProjectVersion> versions;
    // The order decides ties: latestVersion keeps the first of equal dates, so the project higher
    // in the list wins.
    for (const QString &id : std::as_const(m_activeIds)) {
        const auto it = m_versions.find(id);
        if (it != m_versions.end() && it->second->value())
            versions.append(*it->second->value());
    }
    std::optional<Release> next;
    if (const std::optional<ProjectVersion> latest = DashboardUsecases::latestVersion(versions))
        next = Release{QStringLiteral("Release ") + latest->displayName(),
                       DashboardUsecases::projectName(m_names, latest->projectId()) + QStringLiteral(" \u00b7 ") +
                           DashboardUsecases::releaseStatus(*latest),
                       latest->projectId(), latest->isReleased()};
    // Many deliveries leave the chosen release as it was, and the card is then not told to redraw.
    if (next == m_release)
        return;
    m_release = std::move(next);
    emit releaseChanged();
}

void DashboardState::onFocus() {
    const bool running = m_sources.focus && m_sources.focus->running();
    const QString line = minutes(m_sources.focus ? m_sources.focus->trackedMinutesToday() : 0) +
                         QStringLiteral(" tracked today");
    // The focus notifier ticks every second while a session runs; redraw only what changed.
    if (running == m_focusRunning && line == m_focusLine)
        return;
    // The first call gets this far even without a session, because the stored line is still empty
    // and differs from the new text.
    m_focusRunning = running;
    m_focusLine = line;
    emit focusChanged();
}

int DashboardState::weekLoad() const { return m_sources.review ? m_sources.review->loadState() : LoadState::Loading; }

int DashboardState::projectsLoad() const {
    return m_sources.projects ? m_sources.projects->loadState() : LoadState::Loading;
}

// A failed list comes before failed counts, since without the list there are no projects for the
// counts to belong to.
QString DashboardState::projectsFailure() const {
    if (!m_sources.projects)
        return QString();
    if (m_sources.projects->listLoad() == LoadState::Failed)
        return QStringLiteral("Your projects could not be read");
    return m_sources.projects->countsFailure();
}

// A failed load of counts or health still shows the rows, with those texts left blank. While they
// are loading the rows are held back.
bool DashboardState::activeRowsShown() const {
    return m_sources.projects && m_sources.projects->listLoad() == LoadState::Ready && projectsLoad() != LoadState::Loading;
}

int DashboardState::releaseLoad() const {
    // The release card needs the list of active projects, not their counts or health.
    LoadState::Value list = LoadState::Loading;
    if (m_sources.projects) {
        const ViewStatus status = m_sources.projects->state().status;
        list = status == ViewStatus::error                                        ? LoadState::Failed
               : status == ViewStatus::loading || status == ViewStatus::initial ? LoadState::Loading
                                                                                 : LoadState::Ready;
    }
    // The card depends on both parts, the project list and the version streams, so their states
    // are merged into one.
    return LoadState::combine({list, m_versionsLoad.value()});
}

int DashboardState::focusLoad() const { return m_sources.focus ? m_sources.focus->todayLoadState() : LoadState::Loading; }

void DashboardState::retryWeek() {
    if (m_sources.review)
        m_sources.review->retry();
}

// The check for a failure matters to retryRelease, which also calls this when just a version
// stream has failed; projects that were read are then left alone.
void DashboardState::retryProjects() {
    if (m_sources.projects && m_sources.projects->loadState() == LoadState::Failed)
        m_sources.projects->retry();
}

void DashboardState::retryRelease() {
    retryProjects();
    // Streams of the active projects are made anew.
    m_versions.clear();
    // With the map emptied, followVersions finds nothing to reuse and opens a stream for each id
    // again. It is called directly because the ids have not changed, and onProjects would then
    // skip it.
    followVersions(m_activeIds);
}

void DashboardState::retryFocus() {
    if (m_sources.focus)
        m_sources.focus->retryToday();
}

QString DashboardState::planPercentText() const { return QString::number(DashboardUsecases::planPercent(m_planProgress)) + u'%'; }

QString DashboardState::ringCaption() const {
    // Tests the exact progress, not the rounded percentage: at 0.996 the ring reads "100%" while
    // the caption is still "of plan".
    return m_planProgress >= 1 ? QStringLiteral("Plan reached") : QStringLiteral("of plan");
}

QString DashboardState::ringAccessibleName() const {
    return QString::number(DashboardUsecases::planPercent(m_planProgress)) + QStringLiteral(" percent of weekly plan");
}

QString DashboardState::focusTitle() const {
    return m_focusRunning ? QStringLiteral("Focus session running") : QStringLiteral("Focus timer");
}

QUrl DashboardState::repositoriesCard() const {
    // Without a source the URL is empty, the same answer a source gives when it has no card.
    return m_sources.repositoriesCard ? m_sources.repositoriesCard->card() : QUrl();
}

QUrl DashboardState::pendingApprovalsCard() const {
    return m_sources.pendingApprovalsCard ? m_sources.pendingApprovalsCard->card() : QUrl();
}

const Provider<DashboardWeekNotifier> dashboardWeeklyReviewProvider{
    QStringLiteral("dashboardWeeklyReviewProvider"), [](ProviderContainer &c) {
        auto notifier = std::make_shared<DashboardWeekNotifier>(c.get(projectServiceProvider),
                                                                c.get(timeBlockRepositoryProvider),
                                                                c.get(focusServiceProvider), c.get(taskServiceProvider));
        // The notifier is tied to the wall clock before it is handed out, so whoever gets it from
        // the container receives it already following the time.
        notifier->follow(*c.get(wallClockTickerProvider));
        return notifier;
    }};

} // namespace tovrin
