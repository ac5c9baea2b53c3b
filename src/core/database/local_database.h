#pragma once

#include "core/database/key_value_store.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace tovrin {

// Owns the preferences box; opened once during start-up.
class LocalDatabase {
public:
    static inline const QString kPrefsBoxName = QStringLiteral("tovrin_prefs_v1");

    LocalDatabase();

    // Opens "tovrin_prefs_v1" in the application support directory; a second call does nothing.
    // A box whose content cannot be read is kept aside as a backup and recreated empty; any I/O or
    // permission error fails the call and leaves the file alone.
    QCoro::Task<void> init();

    bool isInitialised() const { return m_initialised; }
    // The open box; throws StorageError before init() has finished.
    std::shared_ptr<KeyValueBox> prefsBox() const;
    KeyValueStore &store() { return *m_store; }

private:
    QCoro::Task<std::shared_ptr<KeyValueBox>> openBoxSafely(QString name);

    std::shared_ptr<KeyValueStore> m_store;
    std::shared_ptr<KeyValueBox> m_prefsBox;
    bool m_initialised = false;
};

} // namespace tovrin
