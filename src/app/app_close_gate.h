#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

class QQuickWindow;

namespace tovrin {

class PendingEdits;
class WorkInFlight;
namespace db {
class AppDatabase;
}

// Holds the main window's close (the window manager's close button, QWindow::close(), the
// desktop session ending) until what is typed is stored. The first close asks every open editor
// to commit (PendingEdits), waits until the database has run every job queued by then and by
// their callers after it, and for work that must not be cut off (WorkInFlight: a sign-out the
// user confirmed), and then lets the window close; the program ends with its last window.
// What does not settle within `bound` is not waited for any longer: that is logged and the
// window closes anyway.
class AppCloseGate : public QObject {
    Q_OBJECT
public:
    // The database the open screens write to, or nullptr while there is none.
    using DatabaseOf = std::function<db::AppDatabase *()>;
    // The program's work in flight, or nullptr while there is none.
    using WorkOf = std::function<WorkInFlight *()>;

    static constexpr std::chrono::milliseconds kDefaultBound{5000};

    AppCloseGate(QQuickWindow *window, PendingEdits *edits, DatabaseOf database, WorkOf work = {},
                 std::chrono::milliseconds bound = kDefaultBound, QObject *parent = nullptr);
    ~AppCloseGate() override;

    bool isClosing() const { return m_closing; }

signals:
    // The edits are stored (or the bound ran out) and the window is being closed for real.
    void released();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin();
    void release(bool timedOut);
    bool stillBusy() const;

    QPointer<QQuickWindow> m_window;
    QPointer<PendingEdits> m_edits;
    DatabaseOf m_database;
    WorkOf m_work;
    QPointer<db::AppDatabase> m_waitedFor;
    QPointer<WorkInFlight> m_workWaitedFor;
    QTimer m_bound;
    bool m_closing = false;
    bool m_released = false;
};

} // namespace tovrin
