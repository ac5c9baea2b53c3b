#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace tovrin {

// Turns SIGTERM (the desktop session ending, a service manager stopping the program) and SIGINT
// (Ctrl+C in a terminal) into `requested` on this object's thread, so the program can end the
// way it does when its window is closed instead of being cut off mid-write. The signal handler
// only writes a byte to a pipe; everything else happens in the event loop. One at a time; the
// default handlers come back when it is destroyed. Nothing on systems without these signals.
class TerminationRequests : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject *parent = nullptr);
    ~TerminationRequests() override;

signals:
    void requested();

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tovrin
