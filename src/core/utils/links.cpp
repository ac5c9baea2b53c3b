/*
 * Opens links from text and builds web page addresses with display flags. openLink() checks a
 * strictly parsed address against a short list of schemes, waits for the launcher and shows an
 * error toast if either step refuses. appPageUri() works on the encoded query split at "&", so the
 * items it does not set keep their spelling.
 */
#include "core/utils/links.h"

#include "core/utils/toasts.h"

#include <QStringList>

#include <stdexcept>

namespace tovrin {
namespace {

bool isOpenableScheme(const QString &scheme) {
    return scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto");
}

// Sets `key` in a query of "k=v" items joined by "&", keeping every other item as it was written.
void setQueryItem(QStringList &items, const QString &key, const QString &value) {
    const QString encodedKey = QString::fromUtf8(QUrl::toPercentEncoding(key));
    bool found = false;
    for (QString &item : items) {
        const QString itemKey = item.section(QLatin1Char('='), 0, 0);
        // Keys are compared decoded, so "%61ds" matches "ads". The loop has no early exit, so
        // duplicates of the key all get the new value.
        if (QUrl::fromPercentEncoding(itemKey.toUtf8()) == key) {
            // `value` goes in as it is, so it must already be fit for a query.
            item = itemKey + QLatin1Char('=') + value;
            found = true;
        }
    }
    if (!found)
        items.append(encodedKey + QLatin1Char('=') + value);
}

} // namespace

const Provider<UrlLauncher> urlLauncherProvider{
    QStringLiteral("urlLauncherProvider"),
    [](ProviderContainer &) -> std::shared_ptr<UrlLauncher> { return std::make_shared<DesktopUrlLauncher>(); }};

LaunchMode linkLaunchMode(const QUrl &uri) {
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return LaunchMode::InAppBrowserView;
    return LaunchMode::PlatformDefault;
}

// `text` is taken by value because the coroutine may outlive the caller's string; `launcher` and
// `toasts` are references and must live until the task ends.
QCoro::Task<void> openLink(QString text, UrlLauncher &launcher, Toasts &toasts) {
    const QUrl uri(text, QUrl::StrictMode);
    if (uri.isValid() && !uri.scheme().isEmpty() && isOpenableScheme(uri.scheme().toLower())) {
        auto launching = launcher.launch(uri, linkLaunchMode(uri));
        if (co_await launching)
            co_return;
    }
    toasts.showErrorToast(QStringLiteral("Could not open ") + text);
}

QUrl appPageUri(const QString &address, Brightness brightness, bool ads) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || address.isEmpty())
        throw std::invalid_argument("not a web page address: " + address.toStdString());
    QStringList items;
    // Splitting an empty query would give one empty item and so a stray leading "&".
    if (url.hasQuery() && !url.query(QUrl::FullyEncoded).isEmpty())
        items = url.query(QUrl::FullyEncoded).split(QLatin1Char('&'));
    // With Dark and ads on, "a=1&ads=0" becomes "a=1&ads=1&darkmode=true": a missing key goes
    // last.
    setQueryItem(items, QStringLiteral("darkmode"),
                 brightness == Brightness::Dark ? QStringLiteral("true") : QStringLiteral("false"));
    setQueryItem(items, QStringLiteral("ads"), ads ? QStringLiteral("1") : QStringLiteral("0"));
    url.setQuery(items.join(QLatin1Char('&')), QUrl::StrictMode);
    return url;
}

} // namespace tovrin
