#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include "support/qml_errors.h"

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

// Every test executable runs inside one QGuiApplication, offscreen unless told otherwise; a QML
// error fails the test it happened in.
int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    tovrin::test::failTestsOnQmlErrors();
    return RUN_ALL_TESTS();
}
