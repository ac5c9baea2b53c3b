#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/toasts.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// Where the frame's controls send their toasts: each request is shown by the toast host's
// `Toasts`, when there is one.
class ToastSink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
public:
    enum class Kind { Success, Info, Error };
    Q_ENUM(Kind)

    explicit ToastSink(std::shared_ptr<Toasts> toasts = {}, QObject *parent = nullptr);

    virtual void showSuccess(const QString &message);
    virtual void showInfo(const QString &message);
    // An info toast shown whole, for a message the user must read to its end (a path).
    virtual void showInfoInFull(const QString &message);
    virtual void showError(const QString &message);

private:
    std::shared_ptr<Toasts> m_toasts;
};

inline const Provider<ToastSink> toastSinkProvider{
    QStringLiteral("toastSinkProvider"), [](ProviderContainer &c) { return std::make_shared<ToastSink>(c.get(toastsProvider)); }};

} // namespace tovrin
