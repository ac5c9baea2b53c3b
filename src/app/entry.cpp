#include "app/run_tovrin.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tovrin_CorePlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_TasksPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ScopesPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_FocusPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_PlannerPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_TeamsPlugin)
Q_IMPORT_QML_PLUGIN(Tovrin_ReposPlugin)

// The one function the runner looks up in this library. The runner owns the application object
// and the main window; the library fills the window and returns the object that owns its engine,
// which the runner deletes before the window.
extern "C" Q_DECL_EXPORT QObject *tovrin_app_start(QQuickWindow *window, const QStringList *arguments) {
    return tovrin::runTovrin(window, arguments ? *arguments : QStringList{});
}
