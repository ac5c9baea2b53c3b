#pragma once

#include "core/providers/provider_container.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace tovrin {

// Where app links enter the program: the command line of this start and the command lines that
// later starts forward. Text that is no URI is dropped; links that arrive before anyone listens
// wait, in order, for the first subscriber.
class AppLinkReceiver : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QUrl &)>;

    explicit AppLinkReceiver(QObject *parent = nullptr);

    void receiveArguments(const QStringList &arguments);
    void receive(const QString &text);

    // Delivers the waiting links at once, then every later one, until unsubscribed.
    void subscribe(Handler handler);
    void unsubscribe();

private:
    Handler m_handler;
    QList<QUrl> m_waiting;
};

inline const Provider<AppLinkReceiver> appLinkReceiverProvider{
    QStringLiteral("appLinkReceiverProvider"), [](ProviderContainer &) { return std::make_shared<AppLinkReceiver>(); }};

} // namespace tovrin
