#include "core/platform/url_launcher.h"

#include <QDesktopServices>

namespace tovrin {

QCoro::Task<bool> DesktopUrlLauncher::launch(const QUrl &url, LaunchMode) {
    // Both modes reach the same desktop handler: there is no embedded browser here.
    co_return QDesktopServices::openUrl(url);
}

} // namespace tovrin
