#pragma once

// Plain Win32, no Qt: the session-wide instance mutex and bringing the running window forward.
namespace tovrin::win {

class SessionMutex {
public:
    enum class State { Created, AlreadyExists, Failed };

    // Creates "Local\com.brelo.tovrin", owned by this process until destruction.
    SessionMutex();
    ~SessionMutex();
    SessionMutex(const SessionMutex &) = delete;
    SessionMutex &operator=(const SessionMutex &) = delete;

    State state() const { return m_state; }

private:
    void *m_handle = nullptr;
    State m_state = State::Failed;
};

// Finds the running program's top-level window by its title, restores it when minimised and
// brings it to the foreground. A later start must do this itself: Windows lets the process the
// user just started take the foreground, not the one running in the background.
// False when no such window exists (for example while the first start is still starting).
bool bringWindowForward(const wchar_t *title);

} // namespace tovrin::win
