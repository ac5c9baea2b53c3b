#include "core/platform/local_time_zone.h"
#include "core/platform/single_instance_local.h"
#include "core/platform/termination_requests.h"
#include "core/platform/title_bar_theme.h"
#include "core/platform/window_reveal.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QPointer>
#include <QQuickWindow>

#ifdef Q_OS_WIN
#include "core/platform/single_instance_win.h"
#include "runner/console_win.h"
#endif

#include <cstdio>
#include <memory>

// Exit codes: 0 after a normal run and for a later start that handed over to the running
// instance; 1 when the main window cannot be opened (the application library is missing,
// unusable or refused to start).
namespace {

constexpr int kExitWindowFailed = 1;

QString applicationLibraryPath() {
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/app.dll");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/libapp.so");
#endif
}

} // namespace

int main(int argc, char **argv) {
    // Before any thread exists: it changes the environment.
    tovrin::LocalTimeZone::pin();
    // The script engine compiles a function to machine code from its third call, and a binding of
    // a control made seven times at start is such a function: at start that compiling (and making
    // each piece of code executable) costs more than it saves. Hot code still gets compiled.
    if (!qEnvironmentVariableIsSet("QV4_JIT_CALL_THRESHOLD"))
        qputenv("QV4_JIT_CALL_THRESHOLD", "40");
    // Names the per-user folders: ~/.local/share/Tovrin holds the database and the preferences.
    QCoreApplication::setApplicationName(QStringLiteral("Tovrin"));
    QGuiApplication app(argc, argv);
    // Qt removes its own options (-platform, -style, …); everything else, links included, stays.
    const QStringList arguments = app.arguments().mid(1);

#ifdef Q_OS_WIN
    // The session-wide lock Windows tools know the program by; held for the whole run.
    tovrin::win::SessionMutex sessionMutex;
#endif
    auto instance = std::make_unique<tovrin::LocalSingleInstance>(tovrin::LocalSingleInstance::defaultFolder());
    const tovrin::SingleInstance::Role role = instance->claim();
#ifdef Q_OS_WIN
    if (role == tovrin::SingleInstance::Role::Secondary ||
        sessionMutex.state() == tovrin::win::SessionMutex::State::AlreadyExists) {
        instance->forward(arguments);
        tovrin::win::bringWindowForward(L"Tovrin");
        return 0;
    }
#else
    if (role == tovrin::SingleInstance::Role::Secondary) {
        if (!instance->forward(arguments))
            std::fputs("tovrin: Tovrin is already running, but this start could not hand its arguments over\n", stderr);
        return 0;
    }
#endif
#ifdef Q_OS_WIN
    // Started from a command prompt, messages go to it; from a debugger, to a new console.
    tovrin::win::setUpConsole();
#endif

    QLibrary library(applicationLibraryPath());
    using Start = QObject *(*)(QQuickWindow *, const QStringList *);
    auto start = reinterpret_cast<Start>(library.resolve("tovrin_app_start"));
    if (!start) {
        std::fprintf(stderr, "tovrin: could not load the application library: %s\n",
                     qPrintable(library.errorString()));
        return kExitWindowFailed;
    }

    QQuickWindow window;
    window.setTitle(QStringLiteral("Tovrin"));
    // Logical pixels; Qt scales them for the screen. Placement is up to the window manager where
    // it does not honour positions (Wayland).
    window.setPosition(10, 10);
    window.resize(1280, 720);
    const auto titleBar = tovrin::TitleBarTheme::forThisPlatform();
    titleBar->follow(&window);
    tovrin::WindowReveal reveal(&window);

    // The desktop session ending closes the window the way its close button does, so the
    // application stores what is typed before the program ends; a request made while the
    // application starts waits for the event loop. A window that is not shown has no close to go
    // through: the program just ends.
    tovrin::TerminationRequests termination;
    QObject::connect(&termination, &tovrin::TerminationRequests::requested, &window, [&window] {
        if (window.isVisible())
            window.close();
        else
            QCoreApplication::quit();
    });

    // Arguments of later starts wait here until the application has a host to take them.
    QPointer<QObject> host;
    QList<QStringList> waiting;
    const auto deliver = [&host](const QStringList &later) {
        QMetaObject::invokeMethod(host, "receiveArguments", Q_ARG(QStringList, later));
    };
    QObject::connect(instance.get(), &tovrin::SingleInstance::argumentsReceived, &window,
                     [&](const QStringList &later) {
                         reveal.activate();
                         if (host)
                             deliver(later);
                         else
                             waiting.append(later);
                     });

    std::unique_ptr<QObject> ownedHost(start(&window, &arguments));
    if (!ownedHost) {
        std::fputs("tovrin: the application did not start\n", stderr);
        return kExitWindowFailed;
    }
    host = ownedHost.get();
    for (const QStringList &later : std::as_const(waiting))
        deliver(later);
    waiting.clear();

    reveal.start();
    const int code = app.exec();
    // From here a new start becomes the instance instead of handing its link to a closing one.
    instance.reset();
    ownedHost.reset();
    return code;
}
