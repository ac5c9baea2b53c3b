/*
 * Runs the update check and the opening of the download page as coroutines, and publishes their
 * progress to QML by replacing one state value as a whole. A check leaves either a decision or an
 * idle state; openUpdate() and dismissOptional() act on that decision. The postponed version is
 * kept outside the state, so it survives these replacements and filters later checks.
 */
#include "features/onboarding/presentation/app_update_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/app_version.h"
#include "core/utils/links.h"
#include "nimbra/tovrin_nimbra.h"

#include <QPointer>

#include <exception>

namespace tovrin {

AppUpdateNotifier::AppUpdateNotifier(std::function<std::shared_ptr<AppUpdateService>()> service, QObject *parent)
    : QObject(parent), m_service(std::move(service)) {}

AppUpdateNotifier *AppUpdateNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, appUpdateProvider);
}

QCoro::Task<void> AppUpdateNotifier::check() {
    // A running check is not doubled, and a decision already on offer is not replaced.
    if (m_state.checking || m_state.decision)
        co_return;
    setState({std::nullopt, true, false, false});
    // The notifier may be destroyed while the coroutine is suspended, so members are touched
    // afterwards only if this pointer is still set.
    QPointer<AppUpdateNotifier> self(this);
    std::optional<AppUpdateDecision> decision;
    try {
        // Fetched inside the try so that a failure to build the service also just skips the check.
        // The local pointer keeps the service alive across the await.
        std::shared_ptr<AppUpdateService> service = m_service();
        auto evaluate = service->evaluate();
        decision = co_await evaluate;
    } catch (const std::exception &e) {
        if (self) {
            // Swallowed by design: no dialog and nothing on the console, only the developer log.
            AppLogger::info(QStringLiteral("Update check skipped: ") + QString::fromUtf8(e.what()));
            // Set before the state change, so listeners to stateChanged already see the check as
            // finished. A failed check counts too.
            m_checked = true;
            setState({});
        }
        co_return;
    }
    if (!self)
        co_return;
    m_checked = true;
    // Only the very version that was postponed is held back; a different one, or a required
    // update, still shows.
    if (decision && !decision->required() && decision->version == m_postponed)
        decision.reset();
    setState({decision, false, false, false});
}

QCoro::Task<void> AppUpdateNotifier::openUpdate() {
    if (!m_state.decision || m_state.opening)
        co_return;
    // A copy, because setState() replaces the state this would otherwise refer to.
    const AppUpdateDecision decision = *m_state.decision;
    setState({decision, false, true, false});
    QPointer<AppUpdateNotifier> self(this);
    bool opened = false;
    try {
        std::shared_ptr<AppUpdateService> service = m_service();
        auto open = service->open(decision);
        opened = co_await open;
    } catch (const std::exception &e) {
        if (self)
            AppLogger::warn(QStringLiteral("Could not open the update link: ") + QString::fromUtf8(e.what()));
        opened = false;
    }
    if (!self)
        co_return;
    if (!opened) {
        // The decision stays, so the user can try again.
        setState({decision, false, false, true});
    } else if (decision.required()) {
        // Opening the page does not install anything, so a required update remains on offer.
        setState({decision, false, false, false});
    } else {
        // Opening an optional update also counts as postponing it.
        m_postponed = decision.version;
        setState({});
    }
}

void AppUpdateNotifier::dismissOptional() {
    if (!m_state.decision || m_state.decision->required())
        return;
    m_postponed = m_state.decision->version;
    setState({});
}

void AppUpdateNotifier::checkAfterNextFrame(QQuickWindow *window) {
    if (!window)
        return;
    // frameSwapped comes from the render thread: the check runs on this one.
    QPointer<AppUpdateNotifier> self(this);
    // Single-shot, so later frames do not start further checks.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [self] {
            if (self)
                self->check();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Requests a frame, since an idle window might not swap one.
    window->update();
}

// The task starts at once and runs on after the returned object is dropped.
void AppUpdateNotifier::startOpenUpdate() { openUpdate(); }

void AppUpdateNotifier::setState(AppUpdateState state) {
    m_state = std::move(state);
    emit stateChanged();
}

const Provider<AppUpdateService> appUpdateServiceProvider{
    QStringLiteral("appUpdateServiceProvider"), [](ProviderContainer &c) {
        std::shared_ptr<std::optional<QString>> version = c.get(appVersionProvider);
        return std::make_shared<AppUpdateService>(
            c.get(nimbraProvider), [version] { return *version; }, c.get(urlLauncherProvider));
    }};

// The lambda holds the container by reference, so the container must outlive the notifier.
const Provider<AppUpdateNotifier> appUpdateProvider{
    QStringLiteral("appUpdateProvider"), [](ProviderContainer &c) {
        // The service is built on the first check, after start-up installed the facade.
        return std::make_shared<AppUpdateNotifier>([&c] { return c.get(appUpdateServiceProvider); });
    }};

} // namespace tovrin
