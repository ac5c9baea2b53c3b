#pragma once

#include "core/db/app_database.h"
#include "support/patience.h"

#include <QCoreApplication>
#include <QTest>

namespace tovrin::test {

// Waits until the database has nothing queued and the stream runs that its last writes set off
// have delivered: what a write changed has reached every state that watches it. Also the proof
// that nothing was written: a write that was asked for is queued at once.
inline bool waitForQuietDatabase(db::AppDatabase &database, int timeoutMs = kHangLimitMs) {
    return QTest::qWaitFor(
        [&] {
            // A write starts the streams in a queued call: delivered here, so that the moment
            // between the write and its stream runs is not taken for quiet.
            QCoreApplication::sendPostedEvents();
            if (database.hasPendingWork())
                return false;
            QCoreApplication::sendPostedEvents();
            return !database.hasPendingWork();
        },
        timeoutMs);
}

} // namespace tovrin::test
