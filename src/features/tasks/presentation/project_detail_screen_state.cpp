/*
 * Runs what goes on behind a project page. The tree, the timers and the watch on the projects
 * start once QML has finished building the object and a project id is set, in whichever order
 * these come. From then on tree errors become toasts, pointer events restart the idle timer, and
 * project rows drive the title and the gone texts. The exit sync runs at most once, whether the
 * router's signal, a direct call or the destructor notices the popped route first.
 */
#include "features/tasks/presentation/project_detail_screen_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/utils/app_logger.h"
#include "features/projects/project_providers.h"
#include "features/tasks/presentation/task_tree_providers.h"

#include <QEvent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tovrin {

ProjectDetailScreenState::ProjectDetailScreenState(QObject *parent) : QObject(parent) {}

// An offset still waiting is handed over here, because the scroll timer's callback does nothing
// once the page is gone. The route's key is then looked up, in case the page dies before a router
// change was handled.
ProjectDetailScreenState::~ProjectDetailScreenState() {
    // Leaving the page keeps where the list was; it syncs nothing unless the route was popped.
    if (m_tree && m_pendingOffset)
        m_tree->rememberScrollOffset(*m_pendingOffset);
    if (m_router && m_routeKey != 0 && !m_exitSynced) {
        const auto &pages = m_router->pages();
        const bool stillThere =
            std::any_of(pages.begin(), pages.end(), [&](const RouterPage &p) { return p.key == m_routeKey; });
        if (!stillThere)
            routePopped();
    }
}

void ProjectDetailScreenState::setProjectId(const QString &projectId) {
    if (m_projectId == projectId)
        return;
    m_projectId = projectId;
    emit projectIdChanged();
    start();
}

void ProjectDetailScreenState::setRouter(Router *router) {
    if (m_router == router)
        return;
    if (m_router)
        disconnect(m_router, nullptr, this, nullptr);
    m_router = router;
    // The page takes the last route of the stack as its own, so the router has to be set while
    // this page is on top. Key 0 means no route and turns the exit checks off.
    m_routeKey = router && !router->pages().isEmpty() ? router->pages().last().key : 0;
    if (router)
        connect(router, &Router::changed, this, &ProjectDetailScreenState::onRouterChanged);
    emit routerChanged();
}

void ProjectDetailScreenState::setPage(QQuickItem *page) {
    if (m_page == page)
        return;
    if (m_page)
        disconnect(m_page, &QQuickItem::windowChanged, this, nullptr);
    m_page = page;
    if (page) {
        // Moves the event filter along with the page: off the old window first, so that input
        // there no longer postpones the idle sync.
        auto follow = [this](QQuickWindow *window) {
            if (m_filteredWindow)
                m_filteredWindow->removeEventFilter(this);
            m_filteredWindow = window;
            if (window)
                window->installEventFilter(this);
        };
        // The signal covers windows the item enters later, the direct call the one it may already
        // be in.
        connect(page, &QQuickItem::windowChanged, this, follow);
        follow(page->window());
    }
    emit pageChanged();
}

void ProjectDetailScreenState::componentComplete() {
    m_complete = true;
    start();
}

void ProjectDetailScreenState::start() {
    // Both setProjectId() and componentComplete() come here, and the call that finds both
    // conditions met does the work. A set m_tree marks the page as started.
    if (!m_complete || m_projectId.isEmpty() || m_tree)
        return;
    m_container = installedContainer(qmlEngine(this));
    if (!m_container) {
        AppLogger::warn(QStringLiteral("Project page: no state container"));
        return;
    }
    try {
        ProviderContainer &c = *m_container;
        m_tree = c.get(taskTreeNotifierProvider, m_projectId);
        m_toasts = c.get(toastSinkProvider);
        m_idleSync = c.get(taskScreenIdleSyncProvider);
        m_exitSync = c.get(taskScreenExitSyncProvider);
        const TaskScreenTimerFactory &timers = c.read(taskScreenTimerFactoryProvider);
        m_idleTimer = timers();
        m_scrollTimer = timers();
        m_reminderTimer = timers();
        m_clock = c.get(taskSheetClockProvider);
        connect(&m_titleLoad, &StreamsLoad::changed, this, &ProjectDetailScreenState::titleChanged);
        m_roles = c.read(projectServiceProvider).roles();
        if (m_roles)
            connect(m_roles.get(), &ProjectRolesSnapshot::leftChanged, this, &ProjectDetailScreenState::followProjects);
        watchProjects();
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Project page could not start: ") + QString::fromUtf8(e.what()));
        // Without a tree the page counts as not started, so a later start() can try again.
        m_tree.reset();
        return;
    }
    connect(m_tree.get(), &TaskTreeNotifier::stateChanged, this, &ProjectDetailScreenState::onTreeChanged);
    // The composer starts at the top level each time the page opens.
    m_tree->composeUnder();
    // An error the tree already held was set before the connection above, so it is picked up by
    // hand.
    onTreeChanged();
    restartIdle();
    followReminderClock();
    emit readyChanged();
}

void ProjectDetailScreenState::followReminderClock() {
    if (!m_tree || !m_clock || !m_reminderTimer)
        return;
    m_tree->setNow((*m_clock)());
    QPointer<ProjectDetailScreenState> self(this);
    // Each run arms the timer for the next one, which keeps the chips following the clock while
    // the page lives.
    m_reminderTimer->start(kReminderClockStep, [self] {
        if (self)
            self->followReminderClock();
    });
}

void ProjectDetailScreenState::watchProjects() {
    m_titleLoad.clear();
    m_projects = m_container->read(projectServiceProvider).watchAll();
    m_titleLoad.watch(m_projects.get());
    m_projects->onValue(this, [this](const QList<Project> &) { followProjects(); });
    // Run once by hand too, so the page need not wait for the next value; before the first read
    // this leaves the placeholder title.
    followProjects();
}

void ProjectDetailScreenState::retryTitle() {
    // Only a failed read is replaced; while loading or ready, the present watch stays.
    if (m_projects && m_titleLoad.value() == LoadState::Failed)
        watchProjects();
}

void ProjectDetailScreenState::followProjects() {
    QString title = QStringLiteral("Project");
    // Gone only when a read of the projects lacks it: not before the first read, nor after a failed one.
    bool gone = false;
    if (m_projects && m_projects->value()) {
        gone = true;
        for (const Project &project : *m_projects->value())
            if (project.id() == m_projectId) {
                title = project.name();
                gone = false;
                break;
            }
    }
    // Being in the left set is not enough: the row must be missing as well. A missing row that is
    // not in the set reads as deleted.
    const bool accessEnded = gone && m_roles && m_roles->left().contains(m_projectId);
    // The three values share one signal, so it is sent once when at least one of them differs.
    if (title == m_title && gone == m_gone && accessEnded == m_accessEnded)
        return;
    m_title = title;
    m_gone = gone;
    m_accessEnded = accessEnded;
    emit titleChanged();
}

QString ProjectDetailScreenState::goneTitle() const {
    return m_accessEnded ? QStringLiteral("Your access to this project ended.") : QStringLiteral("That project is no longer here.");
}

QString ProjectDetailScreenState::goneMessage() const {
    return m_accessEnded
               ? QStringLiteral("This account is no longer one of its members, so it left this device. Go back to choose "
                                "another project.")
               : QStringLiteral("It was deleted, on this device or from the account. Go back to choose another project.");
}

void ProjectDetailScreenState::onTreeChanged() {
    if (!m_tree || !m_tree->state().error)
        return;
    // Taken out before clearError() removes it; clearing keeps the next state change from showing
    // the same sentence again.
    const QString sentence = *m_tree->state().error;
    m_tree->clearError();
    if (m_toasts)
        m_toasts->showError(sentence);
}

void ProjectDetailScreenState::restartIdle() {
    if (!m_idleTimer)
        return;
    QPointer<ProjectDetailScreenState> self(this);
    m_idleTimer->start(kIdleDelay, [self] {
        if (!self)
            return;
        if (self->m_idleSync)
            (*self->m_idleSync)();
        // Armed again after firing, so a page without pointer input syncs every 30 seconds, not
        // just once.
        self->restartIdle();
    });
}

bool ProjectDetailScreenState::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
        restartIdle();
        break;
    default:
        break;
    }
    // The base class returns false, so the filter only observes and the window still gets its
    // event.
    return QObject::eventFilter(watched, event);
}

void ProjectDetailScreenState::scrolled(double offset) {
    if (!m_scrollTimer)
        return;
    // Each scroll replaces the waiting offset and starts the 180 ms again: 40, 90 and 130 in quick
    // succession store 130 once.
    m_pendingOffset = offset;
    QPointer<ProjectDetailScreenState> self(this);
    m_scrollTimer->start(kScrollSaveDelay, [self] {
        if (!self || !self->m_tree || !self->m_pendingOffset)
            return;
        const double offset = *self->m_pendingOffset;
        // Emptied so that the destructor does not store the same offset again.
        self->m_pendingOffset.reset();
        self->m_tree->rememberScrollOffset(offset);
    });
}

double ProjectDetailScreenState::takeRestoreOffset() {
    if (!m_tree || !m_tree->loaded())
        return -1;
    // A waiting offset is newer than the stored one, so it wins.
    return m_pendingOffset ? *m_pendingOffset : m_tree->savedScrollOffset();
}

QString ProjectDetailScreenState::takeScrollTarget() {
    if (!m_tree || !m_tree->loaded())
        return {};
    const QString target = m_tree->scrollTargetTaskId();
    // A target that has no row yet is neither marked nor cleared, so a later call can still return
    // it once it is listed.
    if (target.isEmpty() || m_scrolledTo.contains(target) || m_tree->rows()->indexOf(target) < 0)
        return {};
    m_scrolledTo.insert(target);
    m_tree->clearScrollTarget(target);
    return target;
}

void ProjectDetailScreenState::routePopped() {
    if (m_exitSynced)
        return;
    // Set before the work, so that a call arriving while the focus moves or the sync starts
    // returns at once.
    m_exitSynced = true;
    // The focus goes before the sync, so that an edit committed on losing it is included.
    if (m_page && m_page->window()) {
        if (QQuickItem *focused = m_page->window()->activeFocusItem())
            focused->setFocus(false);
    }
    // The destructor calls this too, and an exception leaving a destructor would end the program.
    try {
        if (m_exitSync)
            (*m_exitSync)();
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Exit sync failed: ") + QString::fromUtf8(e.what()));
    }
}

void ProjectDetailScreenState::onRouterChanged() {
    if (!m_router || m_routeKey == 0)
        return;
    const auto &pages = m_router->pages();
    // A page pushed on top leaves this key in the list, so only its removal counts as a pop.
    if (std::none_of(pages.begin(), pages.end(), [&](const RouterPage &p) { return p.key == m_routeKey; }))
        routePopped();
}

} // namespace tovrin
