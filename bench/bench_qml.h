#pragma once

// For benchmarks that load the program's screens: every QML module the screens import, a wait
// that spins the event loop, and a run that fails on a QML error as a test does.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include "core/platform/local_time_zone.h"
#include "support/qml_error_text.h"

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

// The QML errors said while the benchmarks ran: a screen that failed a binding did not do what
// it was timed doing, so the run fails as a test would.
struct BenchQmlErrors {
    QMutex mutex;
    QStringList errors;
    QtMessageHandler previous = nullptr;

    static BenchQmlErrors &instance() {
        static BenchQmlErrors errors;
        return errors;
    }
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        BenchQmlErrors &e = instance();
        if (type != QtDebugMsg && type != QtInfoMsg && tovrin::test::isQmlError(message, context.category)) {
            QMutexLocker lock(&e.mutex);
            e.errors << message;
        }
        if (e.previous)
            e.previous(type, context, message);
    }
};

// Runs screen benchmarks as the program runs (TZ pinned, a GUI application, offscreen unless a
// platform is named); `beforeExit` drops what must go while the application object exists.
// Exits with 1 after listing them when QML said an error.
inline int runScreenBenchmarks(int argc, char **argv, const std::function<void()> &beforeExit = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    tovrin::LocalTimeZone::pin();
    QGuiApplication app(argc, argv);
    BenchQmlErrors &qml = BenchQmlErrors::instance();
    qml.previous = qInstallMessageHandler(&BenchQmlErrors::collect);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    qInstallMessageHandler(qml.previous);
    QStringList errors;
    {
        QMutexLocker lock(&qml.mutex);
        errors = qml.errors;
    }
    if (errors.isEmpty())
        return 0;
    const qsizetype said = errors.size();
    errors.removeDuplicates();
    std::fprintf(stderr, "FAILED: QML said %lld errors while the benchmarks ran:\n", static_cast<long long>(said));
    for (const QString &error : std::as_const(errors))
        std::fprintf(stderr, "  %s\n", qPrintable(error));
    return 1;
}
