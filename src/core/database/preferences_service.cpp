/*
 * Reads and writes settings as JSON values in one shared key-value box, with no copy kept here.
 * The getters for the program's own settings fall back to a default on a missing or wrongly typed
 * value, while raw reads throw on a wrong type. Setters hand the value to the box and finish once
 * its task does.
 */
#include "core/database/preferences_service.h"

#include "core/database/storage_error.h"
#include "core/utils/app_logger.h"

namespace tovrin {

// The box must not be null, since the other methods dereference it unchecked.
PreferencesService::PreferencesService(std::shared_ptr<KeyValueBox> box) : m_box(std::move(box)) {}

bool PreferencesService::onboardingComplete() const {
    const auto value = m_box->get(kOnboardingComplete);
    if (!value)
        return false;
    if (!value->isBool()) {
        AppLogger::warn(QStringLiteral("Ignoring a stored onboarding flag that is not a boolean"));
        return false;
    }
    return value->toBool();
}

QCoro::Task<void> PreferencesService::setOnboardingComplete() {
    const QJsonValue value(true);
    auto stored = m_box->put(kOnboardingComplete, value);
    co_await stored;
}

AppThemeOption PreferencesService::themeOption() const {
    const auto value = m_box->get(kThemeMode);
    // A value that is not a string falls through to system without a warning.
    if (value && value->isString())
        return AppThemeOptionX::fromName(value->toString());
    return AppThemeOption::system;
}

QCoro::Task<void> PreferencesService::setThemeOption(AppThemeOption option) {
    const QJsonValue value(AppThemeOptionX::name(option));
    auto stored = m_box->put(kThemeMode, value);
    co_await stored;
}

std::optional<QString> PreferencesService::readRaw(const QString &key) const {
    const auto value = m_box->get(key);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        throw PreferenceTypeError(QStringLiteral("The preference ") + key + QStringLiteral(" is not a text."));
    return value->toString();
}

// Taken by value so the coroutine frame owns both strings across the suspension.
QCoro::Task<void> PreferencesService::writeRaw(QString key, QString value) {
    const QJsonValue stored(value);
    auto put = m_box->put(key, stored);
    co_await put;
}

QCoro::Task<void> PreferencesService::deleteRawKeysStartingWith(QString prefix) {
    QStringList matching;
    for (const QString &key : m_box->keys()) {
        // Case-sensitive; "tovrin." would match both of this class's own keys, and an empty prefix
        // matches every key.
        if (key.startsWith(prefix))
            matching.append(key);
    }
    if (!matching.isEmpty()) {
        auto removed = m_box->removeAll(matching);
        co_await removed;
    }
}

} // namespace tovrin
