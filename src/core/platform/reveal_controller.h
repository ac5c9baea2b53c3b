#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace tovrin {

// The one-shot timer behind the reveal, so tests can drive time themselves.
class RevealTimer {
public:
    virtual ~RevealTimer() = default;
    virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
    virtual void stop() = 0;
};

class QtRevealTimer final : public RevealTimer {
public:
    void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override;
    void stop() override;

private:
    QTimer m_timer;
    QMetaObject::Connection m_connection;
};

// Decides when the main window is shown: at its first drawn frame, or when no frame has come
// within the time-out. Whichever comes first wins; the window is revealed exactly once.
class RevealController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTimeout{4000};

    explicit RevealController(std::unique_ptr<RevealTimer> timer = std::make_unique<QtRevealTimer>(),
                              QObject *parent = nullptr);

    // Arms the time-out. A frame that already came has revealed the window; then nothing happens.
    void start();
    void frameDrawn();
    bool isRevealed() const { return m_revealed; }

signals:
    // `timedOut` tells that no frame came in time.
    void revealRequested(bool timedOut);

private:
    void reveal(bool timedOut);

    std::unique_ptr<RevealTimer> m_timer;
    bool m_revealed = false;
};

} // namespace tovrin
