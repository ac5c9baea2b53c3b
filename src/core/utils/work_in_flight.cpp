/*
 * Counts the holds on a piece of work and emits settled() when the last one is released.
 */
#include "core/utils/work_in_flight.h"

namespace tovrin {

WorkInFlight::Hold::Hold(WorkInFlight *work) : m_work(work) {
    if (m_work)
        ++m_work->m_held;
}

WorkInFlight::Hold &WorkInFlight::Hold::operator=(Hold &&other) noexcept {
    if (this != &other) {
        release();
        m_work = std::exchange(other.m_work, nullptr);
    }
    return *this;
}

void WorkInFlight::Hold::release() {
    WorkInFlight *work = m_work.data();
    // Cleared first, so releasing the same hold again does not lower the count twice.
    m_work = nullptr;
    if (!work || work->m_held == 0)
        return;
    if (--work->m_held == 0)
        emit work->settled();
}

} // namespace tovrin
