/*
 * Opens the preferences box for start-up: finds the data directory, points the store at it, opens
 * the box and replaces unreadable content with an empty box. prefsBox() throws until the box is
 * there.
 */
#include "core/database/local_database.h"

#include "core/database/app_data_directory.h"
#include "core/database/storage_error.h"
#include "core/utils/app_logger.h"

#include <QFileInfo>

namespace tovrin {

LocalDatabase::LocalDatabase() : m_store(std::make_shared<KeyValueStore>()) {}

std::shared_ptr<KeyValueBox> LocalDatabase::prefsBox() const {
    if (!m_prefsBox)
        throw StorageError(QStringLiteral("The preferences box is not open yet."));
    return m_prefsBox;
}

QCoro::Task<void> LocalDatabase::init() {
    if (m_initialised)
        co_return;
    auto resolving = AppDataDirectory::resolve();
    const QString directory = co_await resolving;
    m_store->init(directory);
    auto opening = openBoxSafely(kPrefsBoxName);
    m_prefsBox = co_await opening;
    // Set last, so a call after a failed init() goes through the steps again.
    m_initialised = true;
}

QCoro::Task<std::shared_ptr<KeyValueBox>> LocalDatabase::openBoxSafely(QString name) {
    // Only unreadable content is thrown away; an I/O error must not cost the user their settings.
    try {
        auto opening = m_store->openBox(name);
        // Awaited inside the try, because the open's exception is thrown here when the coroutine
        // resumes.
        co_return co_await opening;
    } catch (const BoxFormatError &) {
    }
    // Placed after the handler because co_await is not allowed inside one. Errors from here on
    // reach the caller, so the reset is tried only once.
    auto settingAside = m_store->setAsideBox(name);
    const QString backup = co_await settingAside;
    AppLogger::warn(QStringLiteral("Preferences could not be read and start again from defaults; the old file was kept as ") +
                    QFileInfo(backup).fileName());
    auto reopening = m_store->openBox(name);
    co_return co_await reopening;
}

} // namespace tovrin
