#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace tovrin::test {

// Sets TZ for the test that makes it, and restores it when that test ends.
class ZoneGuard {
public:
    explicit ZoneGuard(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (m_had)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneGuard(const ZoneGuard &) = delete;
    ZoneGuard &operator=(const ZoneGuard &) = delete;

private:
    bool m_had;
    QByteArray m_saved;
};

} // namespace tovrin::test
