#pragma once

// For benchmarks that load the program's screens: every QML module the screens import, and a
// wait that spins the event loop.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <functional>

#include "core/platform/local_time_zone.h"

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
Q_IMPORT_QML_PLUGIN(Tovrin_ReposPlugin)

// Processes events until `done` holds; false when `timeoutMs` passed first.
template <class F>
bool spin(F done, int timeoutMs = 20'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    }
    return true;
}

// Runs screen benchmarks as the program runs (TZ pinned, a GUI application, offscreen unless a
// platform is named); `beforeExit` drops what must go while the application object exists.
inline int runScreenBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tovrin::LocalTimeZone::pin();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
