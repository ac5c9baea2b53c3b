#include <QFileInfo>
#include <QLibrary>

#include <cstdio>

namespace {

// The runner's own folder, found before any QCoreApplication exists.
QString executableDir(const char *argv0) {
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.canonicalFilePath()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

} // namespace

int main(int argc, char **argv) {
    QLibrary library(executableDir(argv[0]) + QStringLiteral("/data/libapp.so"));
    using Entry = int (*)(int, char **);
    auto entry = reinterpret_cast<Entry>(library.resolve("tovrin_app_main"));
    if (!entry) {
        std::fprintf(stderr, "tovrin: could not load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    return entry(argc, argv);
}
