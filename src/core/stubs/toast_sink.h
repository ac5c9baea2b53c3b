#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// Where the frame's controls send their toasts until they are wired to the toast host: each
// request is logged and announced through `requested`.
class ToastSink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
public:
    enum class Kind { Success, Info, Error };
    Q_ENUM(Kind)

    explicit ToastSink(QObject *parent = nullptr);

    virtual void showSuccess(const QString &message);
    virtual void showInfo(const QString &message);
    virtual void showError(const QString &message);

signals:
    void requested(tovrin::ToastSink::Kind kind, const QString &message);
};

inline const Provider<ToastSink> toastSinkProvider{
    QStringLiteral("toastSinkProvider"), [](ProviderContainer &) { return std::make_shared<ToastSink>(); }};

} // namespace tovrin
