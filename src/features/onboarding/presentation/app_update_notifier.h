#pragma once

#include "core/providers/provider_container.h"
#include "features/onboarding/domain/app_update_service.h"

#include <QObject>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

struct AppUpdateState {
    std::optional<AppUpdateDecision> decision;
    bool checking = false;
    bool opening = false;
    bool openFailed = false;
};

// Whether an update is on offer this run, and opening it. Lives as long as the program; an
// optional update the user postponed is not offered again until the next run.
class AppUpdateNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool hasDecision READ hasDecision NOTIFY stateChanged)
    Q_PROPERTY(bool required READ required NOTIFY stateChanged)
    Q_PROPERTY(QString version READ version NOTIFY stateChanged)
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool opening READ opening NOTIFY stateChanged)
    Q_PROPERTY(bool openFailed READ openFailed NOTIFY stateChanged)
public:
    // `service` is asked for lazily: a container without a configuration facade only means no
    // update is ever offered.
    explicit AppUpdateNotifier(std::function<std::shared_ptr<AppUpdateService>()> service, QObject *parent = nullptr);

    static AppUpdateNotifier *create(QQmlEngine *engine, QJSEngine *);

    const AppUpdateState &state() const { return m_state; }
    const std::optional<QString> &postponedVersion() const { return m_postponed; }
    bool hasDecision() const { return m_state.decision.has_value(); }
    bool required() const { return m_state.decision && m_state.decision->required(); }
    QString version() const { return m_state.decision ? m_state.decision->version : QString(); }
    QString releaseNotes() const { return m_state.decision ? m_state.decision->releaseNotes : QString(); }
    bool checking() const { return m_state.checking; }
    bool opening() const { return m_state.opening; }
    bool openFailed() const { return m_state.openFailed; }

    // Never throws: a failing evaluation leaves the state idle.
    QCoro::Task<void> check();
    // Never throws: a failure to open shows as openFailed.
    QCoro::Task<void> openUpdate();
    Q_INVOKABLE void dismissOptional();

    // Whether a check has finished in this run.
    bool hasChecked() const { return m_checked; }

    // For QML: check once `window` has drawn its next frame (the gate's first), or start openUpdate.
    Q_INVOKABLE void checkAfterNextFrame(QQuickWindow *window);
    Q_INVOKABLE void startOpenUpdate();

signals:
    void stateChanged();

private:
    void setState(AppUpdateState state);

    std::function<std::shared_ptr<AppUpdateService>()> m_service;
    AppUpdateState m_state;
    std::optional<QString> m_postponed;
    bool m_checked = false;
};

extern const Provider<AppUpdateService> appUpdateServiceProvider;
extern const Provider<AppUpdateNotifier> appUpdateProvider;

} // namespace tovrin
