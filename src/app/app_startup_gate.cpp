/*
 * Carries each start attempt from a drawn frame, through the awaited initialiser, to either a
 * stored scope or an error text. An attempt clears the previous result and takes a new generation
 * number, which the coroutine compares after its await to decide whether its result still counts.
 * changed() is emitted when an attempt begins and again when its result is stored.
 */
#include "app/app_startup_gate.h"

#include "app/startup_probe.h"
#include "core/utils/app_logger.h"

#include <QQuickWindow>

#include <exception>

namespace tovrin {

AppStartupGate::AppStartupGate(Initializer initializer, QObject *parent)
    : QObject(parent), m_initializer(std::move(initializer)) {}

AppStartupGate::~AppStartupGate() = default;

AppStartupGate::Status AppStartupGate::status() const {
    if (m_failed)
        return Status::Failed;
    return m_scope ? Status::Running : Status::Starting;
}

void AppStartupGate::startAfterNextFrame(QQuickWindow *window) {
    QPointer<AppStartupGate> self(this);
    // Queued because frameSwapped can be emitted on the render thread; start() then runs on the
    // gate's own thread.
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [self] {
            if (self)
                self->start();
        },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    // Asks for a frame, since an idle scene would not swap one and the start would never begin.
    window->update();
}

void AppStartupGate::start() {
    if (!m_onScreen)
        return;
    m_scope.reset();
    m_failed = false;
    m_errorText.clear();
    emit changed();
    run(++m_generation);
}

QCoro::Task<> AppStartupGate::run(quint64 generation) {
    QPointer<AppStartupGate> self(this);
    std::unique_ptr<AppScope> scope;
    QString error;
    bool failed = false;
    try {
        auto initializing = m_initializer();
        scope = co_await initializing;
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        failed = true;
        error = QStringLiteral("Tovrin ran into an unexpected problem while starting.");
    }
    // A result that arrives after the gate left the screen, or after a newer run began, is dropped.
    if (!self || !self->m_onScreen || self->m_generation != generation)
        co_return;
    if (failed || !scope) {
        self->m_failed = true;
        self->m_errorText = failed ? error : QStringLiteral("Tovrin started but has nothing to show. Try again.");
    } else {
        // The unique_ptr must be the sole owner: a QObject parent would delete the scope as well.
        scope->setParent(nullptr);
        self->m_scope = std::move(scope);
        StartupProbe::mark(QStringLiteral("initialiser done"));
    }
    emit self->changed();
}

} // namespace tovrin
