/*
 * Gives QML one light-or-dark source, either an object installed on the engine or a portal reader
 * made on demand. The portal reader gets its value in two ways, an asynchronous first read and a
 * change signal, and both end in apply, which unwraps the value, stores it and announces real
 * changes. Whatever cannot be read leaves the last known state, which starts as light.
 */
#include "core/platform/system_theme.h"

#include "core/utils/app_logger.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QJSEngine>
#include <QQmlEngine>

namespace tovrin {
namespace {

const char *const kInstalledProperty = "_tovrin_systemTheme";
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

} // namespace

void SystemTheme::installFor(QQmlEngine &engine, SystemTheme *theme) {
    // Stored as a plain QObject pointer because create() asks for exactly that type before casting
    // down.
    engine.setProperty(kInstalledProperty, QVariant::fromValue<QObject *>(theme));
}

SystemTheme *SystemTheme::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *installed = qobject_cast<SystemTheme *>(engine->property(kInstalledProperty).value<QObject *>())) {
        // The engine takes ownership of a singleton that create() returns unless told otherwise,
        // and would then delete an object that belongs to the caller of installFor.
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new PortalSystemTheme();
}

PortalSystemTheme::PortalSystemTheme(QObject *parent) : PortalSystemTheme(QDBusConnection::sessionBus(), parent) {}

PortalSystemTheme::PortalSystemTheme(const QDBusConnection &bus, QObject *parent) : SystemTheme(parent), m_bus(bus) {
    // QtDBus matches the slot's QDBusVariant argument by type name, which only a registered type has.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.isConnected()) {
        AppLogger::info(QStringLiteral("No session bus; the system theme is taken as light"));
        return;
    }
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    m_bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                       QStringLiteral("Read"));
    read << kAppearance << kColorScheme;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        // Deferred because the watcher is still emitting its own signal here; deleting it directly
        // would pull it away underneath that call.
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            AppLogger::info(QStringLiteral("No desktop portal colour scheme; the system theme is taken as light"));
            return;
        }
        apply(reply.arguments().constFirst());
    });
}

std::optional<bool> PortalSystemTheme::darkFromColorScheme(const QVariant &value) {
    // Two wrappers around the number 1 take two passes, the third pass breaks out, and the result
    // is true. Up to four wrappers are removed; anything nested deeper is still a wrapper
    // afterwards and fails the type check.
    QVariant v = value;
    // Read() answers a variant inside a variant; D-Bus arguments arrive still marshalled.
    for (int depth = 0; depth < 4; ++depth) {
        if (v.metaType() == QMetaType::fromType<QDBusVariant>()) {
            v = v.value<QDBusVariant>().variant();
        } else if (v.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument arg = v.value<QDBusArgument>();
            if (arg.currentType() != QDBusArgument::VariantType)
                return std::nullopt;
            v = qdbus_cast<QDBusVariant>(arg).variant();
        } else {
            break;
        }
    }
    const QMetaType type = v.metaType();
    // Checked by exact type because toUInt would also convert other values, such as the string
    // "1".
    if (type != QMetaType::fromType<uint>() && type != QMetaType::fromType<int>())
        return std::nullopt;
    return v.toUInt() == 1;
}

void PortalSystemTheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    // The portal sends this signal for its other settings too, so both group and key must match.
    if (group == kAppearance && key == kColorScheme)
        apply(value.variant());
}

void PortalSystemTheme::apply(const QVariant &value) {
    const std::optional<bool> dark = darkFromColorScheme(value);
    if (!dark || *dark == m_dark)
        return;
    // Stored before the signal, so a slot that calls dark() already sees the new value.
    m_dark = *dark;
    emit darkChanged(m_dark);
}

} // namespace tovrin
