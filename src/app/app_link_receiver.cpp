#include "app/app_link_receiver.h"

namespace tovrin {

AppLinkReceiver::AppLinkReceiver(QObject *parent) : QObject(parent) {}

void AppLinkReceiver::receiveArguments(const QStringList &arguments) {
    for (const QString &argument : arguments)
        receive(argument);
}

void AppLinkReceiver::receive(const QString &text) {
    QUrl uri(text.trimmed(), QUrl::StrictMode);
    // A link damaged on its way here (a broken escape, a space) still reaches its page, which
    // says itself that it cannot open it; only the known hosts of the app's scheme are routed.
    if (!uri.isValid())
        uri = QUrl(text.trimmed(), QUrl::TolerantMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return;
    if (m_handler)
        m_handler(uri);
    else
        m_waiting.append(uri);
}

void AppLinkReceiver::subscribe(Handler handler) {
    m_handler = std::move(handler);
    if (!m_handler)
        return;
    const QList<QUrl> waiting = std::exchange(m_waiting, {});
    for (const QUrl &uri : waiting)
        m_handler(uri);
}

void AppLinkReceiver::unsubscribe() { m_handler = {}; }

} // namespace tovrin
