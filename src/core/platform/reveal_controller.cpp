/*
 * Turns two competing events, a drawn frame and a time-out, into a single reveal signal: both meet
 * in reveal(), where m_revealed lets the first through and drops the rest.
 */
#include "core/platform/reveal_controller.h"

namespace tovrin {

void QtRevealTimer::start(std::chrono::milliseconds delay, std::function<void()> onTimeout) {
    // Without this, a second start() would leave the earlier callback connected and run both.
    QObject::disconnect(m_connection);
    m_timer.setSingleShot(true);
    m_connection = QObject::connect(&m_timer, &QTimer::timeout, std::move(onTimeout));
    m_timer.start(delay);
}

void QtRevealTimer::stop() {
    m_timer.stop();
}

RevealController::RevealController(std::unique_ptr<RevealTimer> timer, QObject *parent)
    : QObject(parent), m_timer(std::move(timer)) {}

void RevealController::start() {
    if (m_revealed)
        return;
    m_timer->start(kTimeout, [this] { reveal(true); });
}

void RevealController::frameDrawn() {
    reveal(false);
}

void RevealController::reveal(bool timedOut) {
    if (m_revealed)
        return;
    m_revealed = true;
    m_timer->stop();
    emit revealRequested(timedOut);
}

} // namespace tovrin
