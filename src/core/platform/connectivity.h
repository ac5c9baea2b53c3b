#pragma once

#include <QObject>
#include <QStringList>

namespace tovrin {

// The kinds of network connection the machine has: "wifi", "ethernet", "mobile", "bluetooth",
// "other", or only "none" when it has none. Tests use a fake.
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QStringList connectionKinds() const = 0;

signals:
    void connectionKindsChanged(const QStringList &kinds);
};

// Qt's network information (NetworkManager or glib here). A reachability of "disconnected" is
// "none"; an unknown reachability, or no backend at all, counts as connected ("other"), so a
// machine whose state cannot be read is never treated as offline.
class SystemConnectivity : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject *parent = nullptr);

    QStringList connectionKinds() const override;
};

} // namespace tovrin
