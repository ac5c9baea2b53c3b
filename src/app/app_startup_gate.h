#pragma once

#include "app/app_scope.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QQuickWindow;

namespace tovrin {

// Shows the start-up screen at once, runs the initialiser after the first frame, and then shows
// either what it produced or the failure screen with "Try again".
class AppStartupGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the start-up")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(tovrin::AppScope *scope READ scope NOTIFY changed)
public:
    enum class Status { Starting, Failed, Running };
    Q_ENUM(Status)

    using Initializer = std::function<QCoro::Task<std::unique_ptr<AppScope>>()>;

    explicit AppStartupGate(Initializer initializer, QObject *parent = nullptr);
    ~AppStartupGate() override;

    Status status() const;
    QString errorText() const { return m_errorText; }
    AppScope *scope() const { return m_scope.get(); }

    // Runs start once, after the window has drawn its next frame.
    void startAfterNextFrame(QQuickWindow *window);
    // Called when the gate's view leaves the screen: late results are dropped from then on.
    void leaveScreen() { m_onScreen = false; }

    Q_INVOKABLE void retry() { start(); }

signals:
    void changed();

private:
    void start();
    QCoro::Task<> run(quint64 generation);

    Initializer m_initializer;
    std::unique_ptr<AppScope> m_scope;
    QString m_errorText;
    bool m_failed = false;
    bool m_onScreen = true;
    quint64 m_generation = 0;
};

} // namespace tovrin
