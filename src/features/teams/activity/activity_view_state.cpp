/*
 * Links a QML element to its project's activity notifier. Completion of the element and a change
 * of project id both lead to attach, which does nothing until both conditions hold, so an id set
 * during creation does not start a load early.
 */
#include "features/teams/activity/activity_view_state.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"

#include <QQmlEngine>
#include <QTimer>

namespace tovrin {

void ActivityViewState::componentComplete() {
    m_complete = true;
    attach();
}

void ActivityViewState::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    attach();
}

void ActivityViewState::attach() {
    if (!m_complete || m_projectId.isEmpty())
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Project activity: no state container"));
        return;
    }
    m_notifier = container->get(activityProvider, m_projectId).get();
    emit notifierChanged();
    // Runs from the event loop, after notifierChanged has been handled; the QPointer covers a
    // notifier destroyed before then.
    QTimer::singleShot(0, m_notifier.data(), [n = m_notifier] {
        if (n)
            n->startLoad();
    });
}

} // namespace tovrin
