#pragma once

// A clock the test sets for every stored time: db::currentStoredTime and SQL's 'now' both read the
// database's clock, so this stands in for SQLite's default file system and answers its time.
// Connections opened after install() read it; the ones open before keep the real clock.
#include <QDateTime>

#include <sqlite3.h>

#include <atomic>

namespace tovrin::test {

class StoredClock {
public:
    explicit StoredClock(const QDateTime &start) {
        set(start);
        if (!s_vfs.zName) {
            sqlite3_vfs *real = sqlite3_vfs_find(nullptr);
            s_real = real;
            s_vfs = *real;
            s_vfs.zName = "tovrin-stored-clock";
            s_vfs.xCurrentTime = &currentTime;
            s_vfs.xCurrentTimeInt64 = &currentTimeInt64;
        }
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~StoredClock() {
        s_julianMs = 0;
        sqlite3_vfs_register(s_real, 1);
    }
    StoredClock(const StoredClock &) = delete;
    StoredClock &operator=(const StoredClock &) = delete;

    static void set(const QDateTime &at) { s_julianMs = kUnixEpochJulianMs + at.toMSecsSinceEpoch(); }
    static void advance(qint64 seconds) { s_julianMs += seconds * 1000; }

private:
    static constexpr sqlite3_int64 kUnixEpochJulianMs = 210866760000000;

    static int currentTimeInt64(sqlite3_vfs *, sqlite3_int64 *out) {
        const sqlite3_int64 at = s_julianMs;
        if (at == 0)
            return s_real->xCurrentTimeInt64(s_real, out);
        *out = at;
        return SQLITE_OK;
    }
    static int currentTime(sqlite3_vfs *vfs, double *out) {
        sqlite3_int64 ms = 0;
        const int rc = currentTimeInt64(vfs, &ms);
        *out = double(ms) / 86400000.0;
        return rc;
    }

    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_vfs *s_real = nullptr;
    static inline std::atomic<sqlite3_int64> s_julianMs{0};
};

} // namespace tovrin::test
