// A bare Qt Quick Controls window, started by startup_bench beside the program. With
// TOVRIN_STARTUP_PROBE set it prints its first frame as the program does.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <chrono>
#include <cstdio>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    const bool probe = qEnvironmentVariableIsSet("TOVRIN_STARTUP_PROBE");
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [probe](QObject *object, const QUrl &) {
        auto *window = qobject_cast<QQuickWindow *>(object);
        if (!window) {
            QCoreApplication::exit(1);
            return;
        }
        if (!probe)
            return;
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("tovrin start-up: window frame at %lld us\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
                std::fflush(stdout);
            },
            Qt::SingleShotConnection);
    });
    engine.load(QUrl(QStringLiteral("qrc:/BareWindow/BareWindow.qml")));
    return app.exec();
}
