#pragma once

#include "core/platform/url_launcher.h"
#include "core/providers/provider_container.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

namespace tovrin {

class Toasts;

// The launch mode for a link: the in-app browser view for http and https, the platform's
// default handling for anything else (mailto).
LaunchMode linkLaunchMode(const QUrl &uri);

// Opens `text` as a link. Only https, http and mailto links are opened: other schemes (file:,
// javascript:, custom handlers) would hand outside text to arbitrary programs. A text that does
// not parse, has no scheme or another scheme, or that the launcher refuses shows the error toast
// "Could not open " + text. An exception thrown by the launcher reaches the caller.
QCoro::Task<void> openLink(QString text, UrlLauncher &launcher, Toasts &toasts);

enum class Brightness { Light, Dark };

// The address of one of the maker's web pages with the display flags it expects: "darkmode"
// ("true"/"false") and "ads" ("1"/"0"). Parameters already present keep their place and take the
// new value; the rest of the query stays as it was. Throws std::invalid_argument for an address
// that does not parse.
QUrl appPageUri(const QString &address, Brightness brightness, bool ads);

// The launcher the program uses; tests override it with a fake.
extern const Provider<UrlLauncher> urlLauncherProvider;

} // namespace tovrin
