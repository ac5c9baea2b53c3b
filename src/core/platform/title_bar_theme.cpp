/*
 * Picks the title bar behaviour for the platform: a no-op where the desktop draws it, and on
 * Windows an object that listens to native messages. follow sets the theme once and installs the
 * filter; from then on nativeEventFilter applies it again when a message to the followed window
 * reports a change.
 */
#include "core/platform/title_bar_theme.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include "core/platform/title_bar_theme_win.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QWindow>

#include <windows.h>

#include <cwchar>
#endif

namespace tovrin {
namespace {

class DesktopDrawnTitleBar final : public TitleBarTheme {
public:
    void follow(QWindow *) override {}
};

#ifdef Q_OS_WIN
class DwmTitleBarTheme final : public TitleBarTheme, public QAbstractNativeEventFilter {
public:
    ~DwmTitleBarTheme() override {
        // The application object may already be gone when this is destroyed, and then there is
        // nothing to unregister from.
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    void follow(QWindow *window) override {
        m_window = window;
        win::applyTitleBarTheme(reinterpret_cast<void *>(window->winId()));
        qApp->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
        const MSG *msg = static_cast<const MSG *>(message);
        if (!m_window || msg->hwnd != reinterpret_cast<HWND>(m_window->winId()))
            return false;
        // WM_SETTINGCHANGE covers many settings and names the changed area in lParam, which can be
        // null, so that is tested before the text is compared.
        const bool themeChanged =
            msg->message == WM_DWMCOLORIZATIONCOLORCHANGED ||
            (msg->message == WM_SETTINGCHANGE && msg->lParam &&
             std::wcscmp(reinterpret_cast<const wchar_t *>(msg->lParam), L"ImmersiveColorSet") == 0);
        if (themeChanged)
            win::applyTitleBarTheme(reinterpret_cast<void *>(m_window->winId()));
        // The message is only observed; returning true would keep Qt from handling it.
        return false;
    }

private:
    // Becomes null by itself when the window is destroyed, and the filter then ignores every
    // message.
    QPointer<QWindow> m_window;
};
#endif

} // namespace

std::unique_ptr<TitleBarTheme> TitleBarTheme::forThisPlatform() {
#ifdef Q_OS_WIN
    return std::make_unique<DwmTitleBarTheme>();
#else
    return std::make_unique<DesktopDrawnTitleBar>();
#endif
}

} // namespace tovrin
