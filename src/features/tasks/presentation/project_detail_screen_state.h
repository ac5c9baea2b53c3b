#pragma once

#include "core/platform/reveal_controller.h"
#include "core/providers/provider_container.h"
#include "core/router/router.h"
#include "core/widgets/load_state.h"
#include "features/projects/domain/project.h"
#include "features/projects/project_roles_snapshot.h"
#include "features/tasks/domain/task_clock.h"
#include "features/tasks/presentation/task_tree_notifier.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

class ToastSink;

// What the project page keeps besides the tree: the project's title, the tree's sentences shown
// as error toasts, the idle sync (pointer input postpones it, keys do not), the exit sync once
// the route is popped, and the remembered scroll offset. Lives and dies with the page.
class ProjectDetailScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(tovrin::Router *router READ router WRITE setRouter NOTIFY routerChanged)
    // The page: pointer input anywhere in its window postpones the idle sync.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(tovrin::TaskTreeNotifier *tree READ tree NOTIFY readyChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // Whether the project's own row (its name) could be read.
    Q_PROPERTY(tovrin::LoadState::Value titleLoad READ titleLoad NOTIFY titleChanged)
    // The projects were read and this one is not among them (deleted here, or by a sync, or it
    // left because the access ended).
    Q_PROPERTY(bool gone READ gone NOTIFY titleChanged)
    // What the page says once the project is gone: why it went.
    Q_PROPERTY(QString goneTitle READ goneTitle NOTIFY titleChanged)
    Q_PROPERTY(QString goneMessage READ goneMessage NOTIFY titleChanged)
    Q_PROPERTY(QString goneIcon READ goneIcon NOTIFY titleChanged)
    // The write block's banner while the project may only be viewed; else empty.

public:
    static constexpr std::chrono::milliseconds kIdleDelay{30'000};
    static constexpr std::chrono::milliseconds kScrollSaveDelay{180};
    // How often the rows' reminder chips are read against the clock again.
    static constexpr std::chrono::milliseconds kReminderClockStep{30'000};

    explicit ProjectDetailScreenState(QObject *parent = nullptr);
    ~ProjectDetailScreenState() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    Router *router() const { return m_router; }
    void setRouter(Router *router);
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    TaskTreeNotifier *tree() const { return m_tree.get(); }
    QString title() const { return m_title; }
    LoadState::Value titleLoad() const { return m_titleLoad.value(); }
    bool gone() const { return m_gone; }
    QString goneTitle() const;
    QString goneMessage() const;
    QString goneIcon() const { return m_accessEnded ? QStringLiteral("person_remove") : QStringLiteral("delete_outline"); }

    void classBegin() override {}
    void componentComplete() override;

    // The list scrolled: the offset is remembered once it rests for a moment.
    Q_INVOKABLE void scrolled(double offset);
    // The offset a new task list starts at (the latest one, also while it waits to be stored),
    // only after the tree has loaded; else -1. Each list takes it once: the first list of the
    // page and the one made again when the Tasks tab comes back.
    Q_INVOKABLE double takeRestoreOffset();
    // A task just added that is listed and was not scrolled to yet (then it counts as scrolled
    // to); else empty.
    Q_INVOKABLE QString takeScrollTarget();
    // The route was popped: commit edits by taking the focus away, then flush changes, once.
    Q_INVOKABLE void routePopped();
    // Reads the projects again after their read failed.
    Q_INVOKABLE void retryTitle();

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void projectIdChanged();
    void routerChanged();
    void pageChanged();
    void readyChanged();
    void titleChanged();

private:
    void start();
    void restartIdle();
    void followReminderClock();
    void onTreeChanged();
    void onRouterChanged();
    void followProjects();
    void watchProjects();

    QString m_projectId;
    QPointer<Router> m_router;
    QPointer<QQuickItem> m_page;
    QPointer<QObject> m_filteredWindow;
    bool m_complete = false;
    ProviderContainer *m_container = nullptr;
    std::shared_ptr<TaskTreeNotifier> m_tree;
    std::shared_ptr<ToastSink> m_toasts;
    std::shared_ptr<std::function<void()>> m_idleSync;
    std::shared_ptr<std::function<void()>> m_exitSync;
    std::unique_ptr<RevealTimer> m_idleTimer;
    std::unique_ptr<RevealTimer> m_scrollTimer;
    std::unique_ptr<RevealTimer> m_reminderTimer;
    std::shared_ptr<TaskClock> m_clock;
    std::shared_ptr<db::QueryStream<QList<Project>>> m_projects;
    StreamsLoad m_titleLoad;
    QString m_title = QStringLiteral("Project");
    bool m_gone = false;
    // Gone because the access ended rather than deleted.
    bool m_accessEnded = false;
    std::shared_ptr<ProjectRolesSnapshot> m_roles;
    std::optional<double> m_pendingOffset;
    quint64 m_routeKey = 0;
    bool m_exitSynced = false;
    QSet<QString> m_scrolledTo;
};

} // namespace tovrin
