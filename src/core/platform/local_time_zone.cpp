#include "local_time_zone.h"

#include <QTimeZone>
#include <QtGlobal>

#include <ctime>

namespace tovrin {

namespace {

// glibc reads the zone from this file when TZ is unset; the same file, named explicitly, is the
// pin. Qt's own zone lookup knows this exact value and still reports the zone's real name.
constexpr char kPinnedValue[] = ":/etc/localtime";
// The same file to glibc (a value starting with '/' names a zone file). Qt takes it for a zone
// id it does not know, so it is set only for the moment of the reload.
constexpr char kRespelledValue[] = "/etc/localtime";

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

QList<QByteArray> LocalTimeZone::reloadSequence(const QByteArray &currentTz) {
    if (currentTz != kPinnedValue)
        return {};
    return {QByteArray(kRespelledValue), QByteArray(kPinnedValue)};
}

void LocalTimeZone::reload() {
    // Both spellings name the same file, so a conversion in between sees the new zone either way.
    for (const QByteArray &value : reloadSequence(qgetenv("TZ"))) {
        qputenv("TZ", value);
        tzset();
    }
}

} // namespace tovrin
