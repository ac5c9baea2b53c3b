#include "support/temp_app_data.h"

#include "core/db/app_database.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tovrin::test {
namespace {

void setOrUnset(const char *name, const QByteArray &value) {
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value);
}

} // namespace

TempAppData::TempAppData()
    : m_oldHome(qgetenv("HOME")), m_oldDataHome(qgetenv("XDG_DATA_HOME")),
      m_oldConfigHome(qgetenv("XDG_CONFIG_HOME")), m_oldRuntime(qgetenv("XDG_RUNTIME_DIR")) {
    const QString base = m_dir.path();
    for (const char *sub : {"home", "data", "config", "runtime"})
        QDir(base).mkpath(QString::fromLatin1(sub));
    QFile::setPermissions(base + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", (base + QStringLiteral("/home")).toUtf8());
    qputenv("XDG_DATA_HOME", (base + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (base + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (base + QStringLiteral("/runtime")).toUtf8());
    QStandardPaths::setTestModeEnabled(false);
}

TempAppData::~TempAppData() {
    // A database can outlive its test (a task still awaiting it holds it): its queued work runs
    // now, while its folder is still here, and later work never runs against a removed folder.
    db::AppDatabase::finishEveryQueueIn(m_dir.path());
    setOrUnset("HOME", m_oldHome);
    setOrUnset("XDG_DATA_HOME", m_oldDataHome);
    setOrUnset("XDG_CONFIG_HOME", m_oldConfigHome);
    setOrUnset("XDG_RUNTIME_DIR", m_oldRuntime);
}

QString TempAppData::appDataPath() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace tovrin::test
