#pragma once

#include "core/database/preferences_service.h"
#include "core/providers/provider_container.h"
#include "features/onboarding/domain/onboarding_usecases.h"
#include "features/planner/reminders/reminder_sync_notifier.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

struct OnboardingState {
    int page = 0;
    bool busy = false;
    // Set when the flag could not be stored; the buttons work again for a retry.
    QString error{};
};

// The first-run pages: which one is shown, and finishing (with or without asking for reminder
// permission), which stores the onboarding flag so later starts open on Home.
class OnboardingNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY stateChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    // The four pages, as maps of icon, title and body; they never change.
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)
public:
    OnboardingNotifier(std::shared_ptr<PreferencesService> preferences, std::shared_ptr<ReminderSyncNotifier> reminders,
                       QObject *parent = nullptr);

    static OnboardingNotifier *create(QQmlEngine *engine, QJSEngine *);

    const OnboardingState &state() const { return m_state; }
    int page() const { return m_state.page; }
    bool busy() const { return m_state.busy; }
    QString error() const { return m_state.error; }
    QString actionLabel() const { return OnboardingUsecases::actionLabel(m_state.page); }
    int pageCount() const { return OnboardingUsecases::kPageCount; }
    QVariantList pages() const;

    Q_INVOKABLE void goTo(int page);
    // True once onboarding is finished; false when it only moved on a page (or was busy).
    // Throws when the flag cannot be stored; the notifier is then no longer busy and says so.
    QCoro::Task<bool> advance();
    // True once onboarding is finished without asking for anything; false while busy.
    QCoro::Task<bool> skip();

    // The screen's main button and "Skip": run advance or skip and report through `finished`.
    Q_INVOKABLE void pressAction();
    Q_INVOKABLE void pressSkip();

signals:
    void stateChanged();
    // Onboarding is complete and its flag stored.
    void finished();
    // The main button moved to the next page.
    void advanced(int page);

private:
    QCoro::Task<void> finish();
    void setState(OnboardingState state);

    std::shared_ptr<PreferencesService> m_preferences;
    std::shared_ptr<ReminderSyncNotifier> m_reminders;
    OnboardingState m_state;
};

extern const Provider<OnboardingNotifier> onboardingNotifierProvider;

} // namespace tovrin
