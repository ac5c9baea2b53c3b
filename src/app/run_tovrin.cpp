#include "app/run_tovrin.h"

#include "core/config/flavor_config.h"
#include "core/utils/app_logger.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

namespace tovrin {

int runTovrin(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    FlavorConfigWrapper::init();
    AppLogger::info(QStringLiteral("Flavor=") + FlavorConfigWrapper::flavor());

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tovrin/App/Main.qml")));
    return app.exec();
}

} // namespace tovrin
