// Stands in for the application library in the runner's process tests: it reports on standard
// output what the runner hands it, one line each, so a test can follow a running instance.
#include <QJsonArray>
#include <QJsonDocument>
#include <QObject>
#include <QQuickWindow>
#include <QStringList>

#include <cstdio>

namespace {

void report(const char *what, const QStringList &arguments) {
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    std::printf("%s %s\n", what, json.constData());
    std::fflush(stdout);
}

class ProbeHost : public QObject {
    Q_OBJECT
public:
    explicit ProbeHost(QQuickWindow *window) : m_window(window) {}

    Q_INVOKABLE void receiveArguments(const QStringList &arguments) {
        report("received", arguments);
        if (arguments.contains(QStringLiteral("probe:close")))
            m_window->close();
    }

private:
    QQuickWindow *m_window;
};

} // namespace

extern "C" Q_DECL_EXPORT QObject *tovrin_app_start(QQuickWindow *window, const QStringList *arguments) {
    report("started", *arguments);
    std::printf("window \"%s\" %dx%d\n", qPrintable(window->title()), window->width(), window->height());
    std::fflush(stdout);
    if (arguments->contains(QStringLiteral("probe:refuse")))
        return nullptr;
    return new ProbeHost(window);
}

#include "probe_app.moc"
