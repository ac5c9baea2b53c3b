#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace tovrin {

// Keeps local date-time conversions cheap and in step with the system's zone.
//
// Qt converts local times through the C library and calls tzset() for each one; with TZ unset,
// glibc then checks /etc/localtime on disk every time, which dominates reading and writing rows
// (each carries several date-times). Pinning TZ to that same file skips the check. The price is
// that a change of the system's zone is no longer noticed on its own: follow() looks for one and
// makes the C library read the zone again.
class LocalTimeZone {
public:
    // Sets TZ to ":/etc/localtime" unless the user set TZ (then nothing changes). Linux only.
    // Call first thing in main(), before any thread starts.
    static void pin();
    static bool isPinned();

    // `systemZoneId` names the system's zone now; the default asks Qt, which reads it from disk.
    explicit LocalTimeZone(std::function<QByteArray()> systemZoneId = {});

    // True when the system's zone changed since construction or the previous call; a pinned TZ
    // is then read again, so local conversions that follow use the new zone.
    bool follow();

    // The TZ values to set, in order, so that glibc reads the zone file again: it re-reads only
    // when TZ changes, so first another spelling of the same file, then the pin. Never an unset:
    // other threads may read the environment meanwhile. Nothing when TZ is not the pin.
    static QList<QByteArray> reloadSequence(const QByteArray &currentTz);

private:
    static void reload();

    std::function<QByteArray()> m_systemZoneId;
    QByteArray m_lastId;
};

} // namespace tovrin
