#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace tovrin {

// How a link is opened: the platform's default handler, or the in-app browser view. On the
// desktop the in-app view is the default browser.
enum class LaunchMode { PlatformDefault, InAppBrowserView };

// Opens links in the browser or the mail client. Tests use a fake.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the platform took the link.
    virtual QCoro::Task<bool> launch(const QUrl &url, LaunchMode mode) = 0;
};

// Hands links to the desktop (xdg-open on Linux, the shell on Windows).
class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(const QUrl &url, LaunchMode mode) override;
};

} // namespace tovrin
