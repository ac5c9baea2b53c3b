#include "core/platform/window_reveal.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>

namespace tovrin {
namespace {

// Other platforms (Wayland, offscreen) refuse window opacity with a warning on every call.
bool opacityWorks() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform == QLatin1String("windows");
}

} // namespace

WindowReveal::WindowReveal(QQuickWindow *window, std::unique_ptr<RevealTimer> timer, QObject *parent)
    : QObject(parent), m_window(window), m_controller(std::move(timer)) {
    connect(&m_controller, &RevealController::revealRequested, this, &WindowReveal::reveal);
}

void WindowReveal::start() {
    if (!m_window)
        return;
    // frameSwapped comes from the render thread; the controller lives on this one.
    m_frameConnection = connect(m_window, &QQuickWindow::frameSwapped, &m_controller,
                                &RevealController::frameDrawn, Qt::QueuedConnection);
    if (opacityWorks())
        m_window->setOpacity(0.0);
    m_window->show();
    m_controller.start();
}

void WindowReveal::reveal(bool timedOut) {
    disconnect(m_frameConnection);
    if (timedOut)
        std::fprintf(stderr, "tovrin: no frame was drawn within %lld ms of start; showing the window anyway\n",
                     static_cast<long long>(RevealController::kTimeout.count()));
    if (m_window) {
        if (opacityWorks())
            m_window->setOpacity(1.0);
        m_window->requestActivate();
    }
    emit revealed(timedOut);
}

void WindowReveal::activate() {
    if (!m_window || !m_controller.isRevealed())
        return;
    // Like a restore: a window that was maximised before it was minimised comes back maximised.
    m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
}

} // namespace tovrin
