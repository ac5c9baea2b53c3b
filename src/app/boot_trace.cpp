/*
 * Turns microsecond clock readings into console lines in milliseconds, for each step and for the
 * run so far, keeping only the end of the last finished step between calls.
 */
#include "app/boot_trace.h"

namespace tovrin {
namespace {

const QString kPrefix = QStringLiteral("tovrin boot");

} // namespace

BootTrace::BootTrace(std::function<qint64()> elapsedMicros) : m_elapsedMicros(std::move(elapsedMicros)) {
    m_timer.start();
}

qint64 BootTrace::elapsed() const {
    return m_elapsedMicros ? m_elapsedMicros() : m_timer.nsecsElapsed() / 1000;
}

void BootTrace::stepStarted(const QString &name) {
    AppLogger::printToConsole(kPrefix + QStringLiteral(": ") + name + QStringLiteral(" \u2026"));
}

void BootTrace::stepFinished(const QString &name) {
    const qint64 now = elapsed();
    // Whole milliseconds, rounded down: with the previous end at 12000 and now at 45500
    // microseconds, the line reports 33ms for the step and 45ms in total.
    const qint64 stepMs = (now - m_previousEnd) / 1000;
    m_previousEnd = now;
    AppLogger::printToConsole(kPrefix + QStringLiteral(": ") + name + QStringLiteral(" took ") +
                              QString::number(stepMs) + QStringLiteral("ms (") + QString::number(now / 1000) +
                              QStringLiteral("ms total)"));
}

void BootTrace::ready() {
    AppLogger::printToConsole(kPrefix + QStringLiteral(": handing off to ") + kAttachCall + QStringLiteral(" after ") +
                              QString::number(elapsed() / 1000) + QStringLiteral("ms"));
}

} // namespace tovrin
