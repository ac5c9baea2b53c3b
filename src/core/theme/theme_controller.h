#pragma once

#include "core/database/app_theme_option.h"
#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tovrin {

class PreferencesService;

struct ThemeState {
    AppThemeOption option = AppThemeOption::system;

    ThemeState copyWith(AppThemeOption newOption) const { return ThemeState{newOption}; }
    friend bool operator==(const ThemeState &, const ThemeState &) = default;
};

// Holds the user's theme choice: read from the preferences at start, stored on every change.
class ThemeController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ThemeController comes from the state container")
    // "system", "light" or "dark".
    Q_PROPERTY(QString option READ optionName NOTIFY stateChanged)

public:
    explicit ThemeController(std::shared_ptr<PreferencesService> prefs, QObject *parent = nullptr);

    const ThemeState &state() const { return m_state; }
    QString optionName() const;

    // Publishes the new choice at once, then stores it; completes when stored (or at once when
    // nothing changed). A failed write fails the task and leaves the new choice published.
    QCoro::Task<void> setOption(AppThemeOption option);
    // The same from QML, by name ("system", "light" or "dark"; any other reads as system). It does
    // not wait: a failed write is logged, and the new choice stays published.
    Q_INVOKABLE void setOption(const QString &name);

signals:
    void stateChanged();

private:
    void setState(ThemeState state);
    QCoro::Task<> storeOption(AppThemeOption option);

    std::shared_ptr<PreferencesService> m_prefs;
    ThemeState m_state;
};

extern const Provider<ThemeController> themeControllerProvider;

} // namespace tovrin
