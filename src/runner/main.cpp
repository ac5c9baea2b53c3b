#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

namespace {

QString executableDir() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);

    QLibrary library(executableDir() + QStringLiteral("/data/libapp.so"));
    using Start = QObject *(*)(QQuickWindow *, const QStringList *);
    auto start = reinterpret_cast<Start>(library.resolve("tovrin_app_start"));
    if (!start) {
        std::fprintf(stderr, "tovrin: could not load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }

    QQuickWindow window;
    window.setTitle(QStringLiteral("Tovrin"));
    window.resize(1280, 720);
    const QStringList arguments = app.arguments().mid(1);
    std::unique_ptr<QObject> host(start(&window, &arguments));
    if (!host)
        return 1;
    window.show();
    const int code = app.exec();
    host.reset();
    return code;
}
