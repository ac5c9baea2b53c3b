#pragma once

#include <QString>
#include <QTemporaryDir>

namespace tovrin::test {

// Points the application's data, config and runtime folders at a fresh temporary folder
// for the life of the object, so tests never touch the real profile. Databases in that folder
// finish their queued work and close before it goes.
class TempAppData {
public:
    TempAppData();
    ~TempAppData();
    TempAppData(const TempAppData &) = delete;
    TempAppData &operator=(const TempAppData &) = delete;

    QString root() const { return m_dir.path(); }
    // The folder QStandardPaths gives as the application support directory.
    QString appDataPath() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldDataHome, m_oldConfigHome, m_oldRuntime;
};

} // namespace tovrin::test
