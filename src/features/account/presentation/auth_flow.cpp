/*
 * Keeps whether the sign-in page is shown and at which step, and reports the result once the page
 * is hidden.
 */
#include "features/account/presentation/auth_flow.h"

#include "core/providers/qml_container.h"
#include "core/sync/sync_status_notifier.h"
#include "core/utils/app_logger.h"
#include "features/account/account_ui_providers.h"

namespace tovrin {

AuthFlow::AuthFlow(std::shared_ptr<SyncStatusNotifier> syncStatus, QObject *parent)
    : QObject(parent), m_syncStatus(std::move(syncStatus)) {}

AuthFlow *AuthFlow::create(QQmlEngine *engine, QJSEngine *) { return singletonFromContainer(engine, authFlowProvider); }

void AuthFlow::open(AuthStep step) {
    // The step and the count change before the signal, as shownChanged announces them too.
    m_startStep = step;
    m_shown = true;
    ++m_opening;
    emit shownChanged();
}

void AuthFlow::close(bool result) {
    if (!m_shown)
        return;
    m_shown = false;
    emit shownChanged();
    if (result && m_syncStatus) {
        // Not awaited, so closed goes out without waiting for the refresh. The status is a
        // parameter, not a capture, as the coroutine may outlive the lambda object.
        [](std::shared_ptr<SyncStatusNotifier> status) -> QCoro::Task<> {
            try {
                auto refreshing = status->refreshStatus();
                co_await refreshing;
            } catch (...) {
                AppLogger::warn(QStringLiteral("auth: the sync status could not be read — ") +
                                AppLogger::describe(std::current_exception()));
            }
        }(m_syncStatus);
    }
    emit closed(result);
}

} // namespace tovrin
