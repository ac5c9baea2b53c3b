#pragma once

#include "core/database/app_theme_option.h"
#include "core/database/key_value_store.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tovrin {

// Typed access to the program's own settings in the preferences box, and raw access by key to
// the settings of other parts of the program. Reads come from memory; writes complete on disk.
class PreferencesService {
public:
    static inline const QString kOnboardingComplete = QStringLiteral("tovrin.onboarding.complete");
    static inline const QString kThemeMode = QStringLiteral("tovrin.theme.mode");

    explicit PreferencesService(std::shared_ptr<KeyValueBox> box);

    // False when absent. A stored value that is not a boolean counts as absent (with a warning),
    // so a hand-edited file cannot lock start-up.
    bool onboardingComplete() const;
    QCoro::Task<void> setOnboardingComplete();

    // The option whose name is stored; system when none is, or the name matches no option.
    AppThemeOption themeOption() const;
    QCoro::Task<void> setThemeOption(AppThemeOption option);

    // The text stored under `key`, or nothing; throws PreferenceTypeError when the value is not a text.
    std::optional<QString> readRaw(const QString &key) const;
    QCoro::Task<void> writeRaw(QString key, QString value);
    // Removes every key starting with `prefix` in one write (none when nothing matches).
    QCoro::Task<void> deleteRawKeysStartingWith(QString prefix);

    const std::shared_ptr<KeyValueBox> &box() const { return m_box; }

private:
    std::shared_ptr<KeyValueBox> m_box;
};

} // namespace tovrin
