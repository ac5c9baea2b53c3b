/*
 * Keeps the current theme choice in memory and passes changes on to the preferences. Each change
 * is published first and written second, so views need not wait for storage; calls by name go
 * through storeOption, which handles the failures.
 */
#include "core/theme/theme_controller.h"

#include "core/database/database_providers.h"
#include "core/database/preferences_service.h"
#include "core/utils/app_logger.h"

#include <QQmlEngine>

namespace tovrin {

// m_prefs is declared before m_state and so is initialised first, which the read of the stored
// option relies on.
ThemeController::ThemeController(std::shared_ptr<PreferencesService> prefs, QObject *parent)
    : QObject(parent), m_prefs(std::move(prefs)), m_state{m_prefs->themeOption()} {
    // Owned by the state container, never by a QML engine.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QString ThemeController::optionName() const { return AppThemeOptionX::name(m_state.option); }

void ThemeController::setState(ThemeState state) {
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

QCoro::Task<void> ThemeController::setOption(AppThemeOption option) {
    if (option == m_state.option)
        co_return;
    setState(m_state.copyWith(option));
    // The copy in the coroutine frame keeps the preferences alive until the write ends, even if
    // the controller goes first.
    auto prefs = m_prefs;
    auto stored = prefs->setThemeOption(option);
    co_await stored;
}

void ThemeController::setOption(const QString &name) { storeOption(AppThemeOptionX::fromName(name)); }

// Its caller drops the task, so an exception has to be logged here or it would go unnoticed.
QCoro::Task<> ThemeController::storeOption(AppThemeOption option) {
    try {
        co_await setOption(option);
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Could not store the theme choice: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        AppLogger::warn(QStringLiteral("Could not store the theme choice"));
    }
}

const Provider<ThemeController> themeControllerProvider{
    QStringLiteral("themeControllerProvider"),
    [](ProviderContainer &c) { return std::make_shared<ThemeController>(c.get(preferencesServiceProvider)); }};

} // namespace tovrin
