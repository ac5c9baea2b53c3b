/*
 * Carries termination signals from an asynchronous handler into the event loop through a pipe. The
 * handler writes a byte, a socket notifier wakes on the read end, and its slot empties the pipe
 * and emits requested. The pipe is global because a signal handler receives no object, which is
 * why one instance at a time can hold it.
 */
#include "core/platform/termination_requests.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tovrin {

#ifdef Q_OS_UNIX
namespace {

// [0] is read by the event loop, [1] written by the handler.
int g_pipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGINT};

extern "C" void onTerminationSignal(int) {
    // The handler may interrupt code that is about to read errno after a failed call, and write
    // could change it.
    const int saved = errno;
    const char byte = 1;
    // Non-blocking: a full pipe already holds a request.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationRequests::TerminationRequests(QObject *parent) : QObject(parent) {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("tovrin: termination signals are not handled: %s", g_pipe[0] >= 0 ? "already taken" : strerror(errno));
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Signals that came close together are drained as one request. The loop ends because the
        // read end is non-blocking; otherwise it would stall the event loop.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        emit requested();
    });
    // Installed last, when the pipe and its notifier already exist for the handler to use.
    struct sigaction action {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);
}

TerminationRequests::~TerminationRequests() {
    // Without a notifier this object never took the pipe, so the handlers and the pipe may belong
    // to another instance and must stay.
    if (!m_notifier)
        return;
    // The default handlers return before the pipe closes, so a late signal cannot write to a
    // closed or reused descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals)
        sigaction(number, &action, nullptr);
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
#else
TerminationRequests::TerminationRequests(QObject *parent) : QObject(parent) {}
TerminationRequests::~TerminationRequests() = default;
#endif

} // namespace tovrin
