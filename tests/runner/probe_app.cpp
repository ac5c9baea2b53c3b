// Stands in for the application library in the runner's process tests: it reports on standard
// output what the runner hands it, one line each, so a test can follow a running instance.
#include <QEvent>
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

void say(const char *line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Reports every close of the window ("close"); with `holdFirst` it refuses the first one ("close
// held") and closes the window itself from the event loop, as the application does while it
// stores what is typed. "ended" once the runner deletes it after its event loop.
class ProbeHost : public QObject {
    Q_OBJECT
public:
    ProbeHost(QQuickWindow *window, bool holdFirst) : m_window(window), m_hold(holdFirst) {
        m_window->installEventFilter(this);
    }
    ~ProbeHost() override {
        m_window->removeEventFilter(this);
        say("ended");
    }

    Q_INVOKABLE void receiveArguments(const QStringList &arguments) {
        report("received", arguments);
        if (arguments.contains(QStringLiteral("probe:close")))
            m_window->close();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_window || event->type() != QEvent::Close)
            return false;
        if (m_hold) {
            m_hold = false;
            event->ignore();
            say("close held");
            QMetaObject::invokeMethod(m_window, [window = m_window] { window->close(); }, Qt::QueuedConnection);
            return true;
        }
        say("close");
        return false;
    }

private:
    QQuickWindow *m_window;
    bool m_hold;
};

} // namespace

extern "C" Q_DECL_EXPORT QObject *tovrin_app_start(QQuickWindow *window, const QStringList *arguments) {
    report("started", *arguments);
    std::printf("window \"%s\" %dx%d\n", qPrintable(window->title()), window->width(), window->height());
    std::fflush(stdout);
    if (arguments->contains(QStringLiteral("probe:refuse")))
        return nullptr;
    return new ProbeHost(window, arguments->contains(QStringLiteral("probe:hold-close")));
}

#include "probe_app.moc"
