#include "core/utils/toasts.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tovrin {
namespace {
const char *const kInstalledProperty = "_tovrin_toasts";
} // namespace

const Provider<Toasts> toastsProvider{QStringLiteral("toastsProvider"),
                                      [](ProviderContainer &) { return std::make_shared<Toasts>(nullptr); }};

Toasts::Toasts(QObject *parent) : QObject(parent) {
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &Toasts::dismiss);
}

void Toasts::showToast(const QString &icon, const QString &message, const QColor &accent, int seconds, bool whole) {
    if (whole && m_shown && (m_whole || !m_waiting.isEmpty())) {
        m_waiting.append({icon, message, accent, seconds});
        return;
    }
    // A short toast still comes at once, but the whole one it covers comes back after it: the
    // place it names is never lost to a later message.
    if (!whole && m_shown && m_whole)
        m_waiting.prepend({m_icon, m_message, m_accent, m_seconds});
    show(icon, message, accent, seconds, whole);
}

void Toasts::show(const QString &icon, const QString &message, const QColor &accent, int seconds, bool whole) {
    // The toast on screen, if any, goes: its timer must not close the new one early.
    m_closeTimer.stop();
    const bool wasShown = m_shown;
    m_shown = true;
    m_icon = icon;
    m_message = message;
    m_accent = accent;
    m_seconds = seconds;
    m_whole = whole;
    ++m_serial;
    m_closeTimer.start(std::max(0, seconds) * 1000);
    emit toastChanged();
    if (!wasShown)
        emit shownChanged();
}

void Toasts::showSuccessToast(const QString &message) {
    showToast(kSuccessIcon, message, QColor::fromRgba(kSuccessAccent), 2);
}

void Toasts::showInfoToast(const QString &message) {
    showToast(kInfoIcon, message, QColor::fromRgba(kDefaultAccent), 2);
}

void Toasts::showErrorToast(const QString &message) {
    showToast(kErrorIcon, message, QColor::fromRgba(kErrorAccent), 3);
}

void Toasts::showWholeInfoToast(const QString &message) {
    showToast(kInfoIcon, message, QColor::fromRgba(kDefaultAccent), kWholeSeconds, true);
}

void Toasts::dismiss() {
    m_closeTimer.stop();
    if (!m_shown)
        return;
    if (!m_waiting.isEmpty()) {
        const Waiting next = m_waiting.takeFirst();
        show(next.icon, next.message, next.accent, next.seconds, true);
        return;
    }
    // The text stays so the host can fade the toast out with it.
    m_shown = false;
    emit shownChanged();
}

void Toasts::installFor(QQmlEngine &engine, Toasts *toasts) {
    engine.setProperty(kInstalledProperty, QVariant::fromValue<QObject *>(toasts));
}

Toasts *Toasts::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *installed = qobject_cast<Toasts *>(engine->property(kInstalledProperty).value<QObject *>())) {
        QJSEngine::setObjectOwnership(installed, QJSEngine::CppOwnership);
        return installed;
    }
    return new Toasts(nullptr);
}

} // namespace tovrin
