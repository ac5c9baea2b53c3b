#pragma once

#include "core/platform/reveal_controller.h"

#include <QObject>
#include <QPointer>

class QQuickWindow;

namespace tovrin {

// Shows the main window once its first frame is drawn, or after the time-out.
//
// A hidden Qt Quick window draws nothing, so the window is shown fully transparent and made
// opaque at its first swapped frame. Where the platform has no window opacity (Wayland) or
// ignores it (X11 without a compositor) the window appears at once in its clear colour instead.
class WindowReveal : public QObject {
    Q_OBJECT
public:
    explicit WindowReveal(QQuickWindow *window,
                          std::unique_ptr<RevealTimer> timer = std::make_unique<QtRevealTimer>(),
                          QObject *parent = nullptr);

    void start();
    // Brings the window to the front for a later start; before the reveal, the reveal does it.
    void activate();
    bool isRevealed() const { return m_controller.isRevealed(); }

signals:
    void revealed(bool timedOut);

private:
    void reveal(bool timedOut);

    QPointer<QQuickWindow> m_window;
    RevealController m_controller;
    QMetaObject::Connection m_frameConnection;
};

} // namespace tovrin
