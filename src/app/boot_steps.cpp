#include "app/boot_steps.h"

#include "core/models/device_info.h"
#include "core/utils/app_logger.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace tovrin {

QCoro::Task<> configureSystemChrome() { co_return; }

QCoro::Task<> initEdgeToEdgeFlag() {
    try {
        auto probing = isEdgeToEdgeSupportedDevice();
        co_await probing;
    } catch (...) {
    }
}

QCoro::Task<> registerDesktopUrlProtocol(std::shared_ptr<UrlSchemeRegistrar> registrar, QString executablePath) {
    // File or registry writes: kept off the UI thread so the start-up screen keeps turning.
    // Held in a variable: GCC 12 mishandles temporaries inside co_await expressions.
    QFuture<QString> pending = QtConcurrent::run([registrar, executablePath]() -> QString {
        try {
            registrar->registerScheme(QStringLiteral("tovrin"), executablePath);
            return {};
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    });
    const QString error = co_await pending;
    if (error.isEmpty())
        AppLogger::info(QStringLiteral("Registered Windows URL protocol for tovrin://"));
    else
        AppLogger::warn(QStringLiteral("Failed to register Windows URL protocol: ") + error);
}

} // namespace tovrin
