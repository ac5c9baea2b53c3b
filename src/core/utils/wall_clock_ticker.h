#pragma once

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

namespace tovrin {

// Says when marks that depend on the time of day go stale while a screen stays open: "overdue",
// "today", "past", a project's health. It looks at the wall clock at most half a minute apart (no
// long timer: a suspend or a zone change is noticed at the next look) and reports the minute,
// the hour and the local day that changed since the last look.
class WallClockTicker : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // `clock` empty: the system's local time. `intervalMs` 0: no timer, `check` is called by hand.
    explicit WallClockTicker(Clock clock = {}, int intervalMs = 30'000, QObject *parent = nullptr);

    // Compares the clock with the last look and emits what changed (the day after the hour after
    // the minute, so a listener of one signal only never misses a change).
    void check();
    QDate today() const { return m_last.date(); }

signals:
    void minuteChanged();
    void hourChanged();
    void dayChanged();

private:
    Clock m_clock;
    QDateTime m_last;
    QTimer m_timer;
};

extern const Provider<WallClockTicker> wallClockTickerProvider;

} // namespace tovrin
