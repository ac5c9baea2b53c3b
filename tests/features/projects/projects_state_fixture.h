/*
 * Wires a projects notifier to a real database together with task and focus services, so tests can
 * drive the list state and read it back. The base fixture's setup comes first; the services are
 * then built on its database, and the notifier on the services. Clocks, write blocks and health
 * time reach these objects as callbacks that read fixture members, so a test can change a member
 * after setup and affect later calls. Loading is asynchronous, so tests wait on a state condition
 * before reading names or model keys.
 */
#pragma once

#include "features/focus/data/sql_work_session_repository.h"
#include "features/projects/presentation/project_editor_notifier.h"
#include "features/projects/presentation/projects_notifier.h"
#include "features/projects/project_write_block.h"
#include "features/tasks/data/sql_roadmap_phase_source.h"
#include "features/tasks/data/sql_task_repository.h"
#include "features/tasks/project_service_key_reserver.h"
#include "project_db_fixture.h"
#include "support/patience.h"

#include <QAbstractItemModelTester>

#include <memory>
#include <vector>

namespace tovrin::test {

// The projects list state on a real database, with the task service beside it.
class ProjectsStateFixture : public ProjectDbFixture {
public:
    void SetUp() override {
        ProjectDbFixture::SetUp();
        tasks = std::make_shared<TaskService>(
            std::make_shared<SqlTaskRepository>(database), std::make_shared<ProjectServiceKeyReserver>(service),
            std::make_shared<SqlRoadmapPhaseSource>(database), &TaskService::newId, [this] { return now; });
        focus = std::make_shared<FocusService>(std::make_shared<SqlWorkSessionRepository>(database),
                                               [this] { return now; });
        // Both callbacks look at the fixture on each call: an id put into viewOnly later is
        // refused with the toast text from then on, while nullopt lets the write through.
        notifier = std::make_unique<ProjectsNotifier>(
            service, tasks, focus, toasts,
            [this](const QString &id) -> std::optional<QString> {
                if (viewOnly.contains(id))
                    return ProjectWriteBlock::kToast;
                return std::nullopt;
            },
            [this] { return healthNow; });
        // The testers attach before build(), so row changes made by the first load are checked
        // too. In Fatal mode a broken model signal aborts the run instead of logging a warning.
        for (KeyedListModel *model : {notifier->projectRows(), notifier->reorderProjects(),
                                      notifier->tagChoices(), notifier->tagCatalog()})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        notifier->build();
    }

    const ProjectsState &state() const { return notifier->state(); }

    // Spins until the state satisfies `condition`.
    bool waitState(const std::function<bool(const ProjectsState &)> &condition) {
        // Events are processed while waiting, which lets queued results arrive. The result is
        // false once kHangLimitMs passes, so callers must check it.
        return QTest::qWaitFor([&] { return condition(state()); }, kHangLimitMs);
    }
    // The status is tested as well as the size because a list that is still loading could already
    // match, for instance with count 0.
    bool waitProjects(int count) {
        return waitState([count](const ProjectsState &s) {
            return s.status != ViewStatus::loading && s.projects.size() == count;
        });
    }
    QStringList names(const QList<Project> &projects) const {
        QStringList out;
        for (const Project &p : projects)
            out.append(p.name());
        return out;
    }
    QStringList catalogNames() const {
        QStringList out;
        for (const ProjectTag &tag : state().tagCatalog)
            out.append(tag.name());
        return out;
    }
    QStringList modelKeys(KeyedListModel *model) const {
        QStringList out;
        for (const KeyedListModel::Row &row : model->rows())
            out.append(row.key);
        return out;
    }

    std::shared_ptr<TaskService> tasks;
    std::shared_ptr<FocusService> focus;
    // The time health is judged at.
    QDateTime healthNow = now;
    std::shared_ptr<ToastSink> toasts = std::make_shared<ToastSink>();
    QSet<QString> viewOnly;
    std::unique_ptr<ProjectsNotifier> notifier;
    // Members are destroyed in reverse order, so the testers go before the notifier whose models
    // they watch, and the notifier before the members its callbacks read. Keep this order.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

} // namespace tovrin::test
