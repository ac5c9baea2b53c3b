/*
 * Assembles the running application inside a window it does not own: services shared with QML, the
 * start-up gate, the close gate, the engine and the root view. The constructor loads the view
 * first and starts the boot steps only after the next frame. The gate then produces the scope,
 * through which the close gate finds the database and the work in flight. Member order and the
 * destructor together fix the teardown order.
 */
#include "app/run_tovrin.h"

#include "app/app_close_gate.h"
#include "app/app_link_receiver.h"
#include "app/app_startup_gate.h"
#include "app/startup_probe.h"
#include "app/initialize_tovrin.h"
#include "core/config/flavor_config.h"
#include "core/db/app_database.h"
#include "core/platform/desktop_share_sheet.h"
#include "core/platform/system_theme.h"
#include "core/theme/app_fonts.h"
#include "core/utils/toasts.h"
#include "core/utils/app_logger.h"
#include "core/utils/pending_edits.h"
#include "core/utils/work_in_flight.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tovrin {
namespace {

// Owns everything that lives as long as the program's view. The window pointer is borrowed, so the
// host must be deleted before the window.
class AppHost : public QObject {
    Q_OBJECT
public:
    // The gate's lambda only runs once the gate starts, and again on each retry, so every attempt
    // gets fresh dependencies but the same toasts, share sheet and link receiver.
    AppHost(QQuickWindow *window, const QStringList &arguments)
        : m_toasts(std::make_shared<Toasts>(nullptr)),
          m_gate([this] {
              BootDependencies deps = defaultBootDependencies();
              deps.toasts = m_toasts;
              deps.shareSheet = m_shareSheet;
              deps.appLinkReceiver = m_links;
              return initializeTovrin(std::move(deps));
          }),
          m_closeGate(
              window, &m_edits,
              [this]() -> db::AppDatabase * {
                  // Looked up when the window closes, not now, because a retry replaces the scope.
                  // During start-up or after a failed start there is no scope, so the close gate
                  // has no database to wait for.
                  AppScope *scope = m_gate.scope();
                  return scope && scope->container().contains(appDatabaseProvider)
                             ? scope->container().get(appDatabaseProvider).get()
                             : nullptr;
              },
              [this]() -> WorkInFlight * {
                  AppScope *scope = m_gate.scope();
                  return scope && scope->container().contains(workInFlightProvider)
                             ? scope->container().get(workInFlightProvider).get()
                             : nullptr;
              }),
          m_arguments(arguments) {
        // Nobody has subscribed yet, so the links of this start wait in the receiver until the
        // application asks for them.
        m_links->receiveArguments(m_arguments);
        QObject::connect(this, &AppHost::argumentsReceived, m_links.get(), &AppLinkReceiver::receiveArguments);
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        // These four installs come before any component is created, so the main view can already
        // use the services when it is built.
        SystemTheme::installFor(m_engine, &m_systemTheme);
        Toasts::installFor(m_engine, m_toasts.get());
        PendingEdits::installFor(m_engine, &m_edits);
        DesktopShareSheet::installFor(m_engine, m_shareSheet.get());
        const QUrl main(QStringLiteral("qrc:/Tovrin/App/Main.qml"));
        // The loader thread reads the main view's files while this one loads the fonts; the
        // synchronous load below then waits for what is left.
        const QQmlComponent early(&m_engine, main, QQmlComponent::Asynchronous);
        registerAppFonts();
        StartupProbe::mark(QStringLiteral("engine ready"));
        QQmlComponent component(&m_engine, main);
        StartupProbe::mark(QStringLiteral("main view loaded"));
        // The gate is passed as an initial property so that it is set before the view's bindings
        // are first evaluated.
        QObject *object = component.createWithInitialProperties({{QStringLiteral("gate"), QVariant::fromValue(&m_gate)}});
        // Null both when creation failed and when the root is not an item; in the second case the
        // object exists and is deleted below.
        m_root = qobject_cast<QQuickItem *>(object);
        StartupProbe::mark(QStringLiteral("main view created"));
        if (!m_root) {
            AppLogger::warn(QStringLiteral("The main view did not load: ") + component.errorString());
            delete object;
            return;
        }
        // The window's own colour shows until the first frame: the canvas, not white.
        window->setColor(QColor::fromRgba(0xFFF7F8FA));
        // This sets only the visual parent, not the QObject owner, which is why the destructor
        // deletes the root itself.
        m_root->setParentItem(window->contentItem());
        m_root->setSize(window->contentItem()->size());
        // With the root as context, the connection ends when the root is deleted, so the lambda
        // cannot run on a dead item.
        QObject::connect(window->contentItem(), &QQuickItem::widthChanged, m_root,
                         [this, window] { m_root->setWidth(window->contentItem()->width()); });
        QObject::connect(window->contentItem(), &QQuickItem::heightChanged, m_root,
                         [this, window] { m_root->setHeight(window->contentItem()->height()); });
        if (StartupProbe::enabled())
            QObject::connect(
                window, &QQuickWindow::frameSwapped, this, [] { StartupProbe::mark(QStringLiteral("start-up screen frame")); },
                Qt::SingleShotConnection);
        // Comes last, so the frame that triggers the boot steps is drawn with the root view
        // already in the window.
        m_gate.startAfterNextFrame(window);
    }
    // Results still on their way are dropped first. The root is then deleted while the engine and
    // the gate it refers to still exist, since members are destroyed only after this body.
    ~AppHost() override {
        m_gate.leaveScreen();
        delete m_root;
    }

    bool loaded() const { return m_root != nullptr; }

    // The runner hands over the arguments of a later start (an app link, usually).
    Q_INVOKABLE void receiveArguments(const QStringList &arguments) { emit argumentsReceived(arguments); }

signals:
    void argumentsReceived(const QStringList &arguments);

private:
    // Declared before the engine: QML holds on to them until the engine is gone.
    PortalSystemTheme m_systemTheme;
    std::shared_ptr<Toasts> m_toasts;
    std::shared_ptr<DesktopShareSheet> m_shareSheet = std::make_shared<DesktopShareSheet>(nullptr);
    std::shared_ptr<AppLinkReceiver> m_links = std::make_shared<AppLinkReceiver>();
    PendingEdits m_edits{nullptr};
    // Declared after the toasts, share sheet and links that its initialiser reads, and before the
    // close gate, which asks it for the scope.
    AppStartupGate m_gate;
    // Closing the window first stores what the open editors hold.
    AppCloseGate m_closeGate;
    // Members are destroyed in reverse order, so the engine goes before both gates and the
    // services above that QML uses.
    QQmlEngine m_engine;
    QQuickItem *m_root = nullptr;
    QStringList m_arguments;
};

} // namespace

// Returns the host, which the caller must delete, or nullptr when the main view did not load. The
// flavor configuration is initialised before its first use in the log line.
QObject *runTovrin(QQuickWindow *window, const QStringList &arguments) {
    StartupProbe::mark(QStringLiteral("library entered"));
    FlavorConfigWrapper::init();
    AppLogger::info(QStringLiteral("Flavor=") + FlavorConfigWrapper::flavor());
    auto *host = new AppHost(window, arguments);
    if (!host->loaded()) {
        delete host;
        return nullptr;
    }
    return host;
}

} // namespace tovrin

#include "run_tovrin.moc"
