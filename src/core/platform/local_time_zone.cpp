#include "local_time_zone.h"

#include <QTimeZone>
#include <QtGlobal>

#include <ctime>

namespace tovrin {

namespace {

// glibc reads the zone from this file when TZ is unset; the same file, named explicitly, is the
// pin. Qt's own zone lookup knows this exact value and still reports the zone's real name.
constexpr char kPinnedValue[] = ":/etc/localtime";

} // namespace

void LocalTimeZone::pin() {
#ifdef Q_OS_LINUX
    if (!qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", kPinnedValue);
        tzset();
    }
#endif
}

bool LocalTimeZone::isPinned() {
    return qgetenv("TZ") == kPinnedValue;
}

LocalTimeZone::LocalTimeZone(std::function<QByteArray()> systemZoneId)
    : m_systemZoneId(systemZoneId ? std::move(systemZoneId) : [] { return QTimeZone::systemTimeZoneId(); }),
      m_lastId(m_systemZoneId()) {}

bool LocalTimeZone::follow() {
    QByteArray id = m_systemZoneId();
    if (id == m_lastId)
        return false;
    m_lastId = std::move(id);
    reload();
    return true;
}

void LocalTimeZone::reload() {
    if (!isPinned())
        return;
    // glibc re-reads only when TZ differs from its last value. Unset is the unpinned default that
    // reads the same file, so no conversion in between can see a wrong zone.
    qunsetenv("TZ");
    tzset();
    qputenv("TZ", kPinnedValue);
    tzset();
}

} // namespace tovrin
