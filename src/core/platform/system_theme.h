#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QDBusVariant;
class QJSEngine;
class QQmlEngine;

namespace tovrin {

// The operating system's light or dark setting. QML sees it as the singleton `SystemTheme`;
// toasts and the start-up screens follow it, and the "system" theme option maps to it.
class SystemTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    using QObject::QObject;

    virtual bool dark() const = 0;

    // Makes `theme` the one that QML code of `engine` sees (the caller keeps ownership and keeps
    // it alive as long as the engine). Without it, QML gets a PortalSystemTheme of its own.
    static void installFor(QQmlEngine &engine, SystemTheme *theme);
    static SystemTheme *create(QQmlEngine *engine, QJSEngine *);

signals:
    void darkChanged(bool dark);
};

// Reads org.freedesktop.appearance color-scheme from the desktop portal and follows its changes.
// Light until the portal answers, and light for good when there is no portal or no session bus;
// the first read is asynchronous so start-up never waits for it.
class PortalSystemTheme : public SystemTheme {
    Q_OBJECT
public:
    explicit PortalSystemTheme(QObject *parent = nullptr);
    PortalSystemTheme(const QDBusConnection &bus, QObject *parent = nullptr);

    bool dark() const override { return m_dark; }

    // True for "prefer dark" (1), false for no preference (0) or "prefer light" (2); nothing
    // for a value that is not a color-scheme number. Unwraps nested D-Bus variants.
    static std::optional<bool> darkFromColorScheme(const QVariant &value);

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void apply(const QVariant &value);

    QDBusConnection m_bus;
    bool m_dark = false;
};

} // namespace tovrin
