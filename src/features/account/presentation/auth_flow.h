#pragma once

#include "features/account/presentation/auth_form_state.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

class SyncStatusNotifier;

// Opens the sign-in page over the window at a step and tells the opener how it closed. The
// settings page opens it at the sign-in step, the account page at a step of its choice. A
// page that closes with yes refreshes the sync status, as both openers would.
class AuthFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int startStep READ startStepValue NOTIFY shownChanged)
    // The alternative buttons show only when the page was opened at the sign-in step.
    Q_PROPERTY(bool showAlternatives READ showAlternatives NOTIFY shownChanged)
    // Read by the page's back button.
    Q_PROPERTY(bool canPop READ shown NOTIFY shownChanged)
    // Grows with every opening, so the page can start afresh each time.
    Q_PROPERTY(int opening READ opening NOTIFY shownChanged)
public:
    // No default constructor: Qt 6.4 would build an idle second instance for QML with it.
    AuthFlow(std::shared_ptr<SyncStatusNotifier> syncStatus, QObject *parent);
    static AuthFlow *create(QQmlEngine *engine, QJSEngine *);

    bool shown() const { return m_shown; }
    AuthStep startStep() const { return m_startStep; }
    int startStepValue() const { return int(m_startStep); }
    bool showAlternatives() const { return m_startStep == AuthStep::SignIn; }
    int opening() const { return m_opening; }

    void open(AuthStep step);
    // From QML: AuthFlow.open(AuthStep.SignIn).
    Q_INVOKABLE void open(int step) { open(authStepFromInt(step)); }
    // Closes the page with its result; nothing when it is not shown.
    Q_INVOKABLE void close(bool result);
    // The back action: closes without a result.
    Q_INVOKABLE void pop() { close(false); }

signals:
    void shownChanged();
    void closed(bool result);

private:
    std::shared_ptr<SyncStatusNotifier> m_syncStatus;
    bool m_shown = false;
    AuthStep m_startStep = AuthStep::SignIn;
    int m_opening = 0;
};

} // namespace tovrin
