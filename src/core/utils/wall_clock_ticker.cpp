/*
 * Compares the wall clock with the last look and signals which of minute, hour and day changed, on
 * a timer when the interval is positive.
 */
#include "core/utils/wall_clock_ticker.h"

namespace tovrin {

// m_last is initialised by calling m_clock, so m_clock must stay declared before it.
WallClockTicker::WallClockTicker(Clock clock, int intervalMs, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_last(m_clock().toLocalTime()) {
    if (intervalMs > 0) {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &WallClockTicker::check);
        m_timer.start();
    }
}

void WallClockTicker::check() {
    const QDateTime now = m_clock().toLocalTime();
    const QDateTime last = m_last;
    // Stored before the signals, so a slot that calls today() gets the new day.
    m_last = now;
    const bool day = now.date() != last.date();
    // A larger change implies the smaller ones: 10:15 one day to 10:15 the next emits all three.
    const bool hour = day || now.time().hour() != last.time().hour();
    const bool minute = hour || now.time().minute() != last.time().minute();
    if (minute)
        emit minuteChanged();
    if (hour)
        emit hourChanged();
    if (day)
        emit dayChanged();
}

const Provider<WallClockTicker> wallClockTickerProvider{
    QStringLiteral("wallClockTickerProvider"), [](ProviderContainer &) { return std::make_shared<WallClockTicker>(); }};

} // namespace tovrin
