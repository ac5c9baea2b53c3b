/*
 * Drives the first-run pages and records that they were completed. The two press methods are the
 * buttons' entry points: each starts a coroutine around advance() or skip() and turns the result
 * into a signal. On the way to completion both raise busy and then await finish(), which stores
 * the flag and undoes busy if that fails. Every state change passes through setState(), and a
 * QPointer tells after a wait whether the notifier still exists.
 */
#include "features/onboarding/presentation/onboarding_notifier.h"

#include "core/database/database_providers.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "features/planner/planner_providers.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <exception>

namespace tovrin {

OnboardingNotifier::OnboardingNotifier(std::shared_ptr<PreferencesService> preferences,
                                       std::shared_ptr<ReminderSyncNotifier> reminders, QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_reminders(std::move(reminders)) {}

// The constructor needs two services, so QML cannot build this singleton itself; it calls this
// factory, which resolves the provider through the container.
OnboardingNotifier *OnboardingNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, onboardingNotifierProvider);
}

QVariantList OnboardingNotifier::pages() const {
    QVariantList list;
    for (const OnboardingPageContent &page : OnboardingUsecases::pages())
        list.append(QVariantMap{{QStringLiteral("icon"), page.icon},
                                {QStringLiteral("title"), page.title},
                                {QStringLiteral("body"), page.body}});
    return list;
}

void OnboardingNotifier::goTo(int page) {
    // Busy and error are copied along, so moving a page neither unlocks the buttons nor clears a
    // message. A page of -1 becomes 0, and one past the end becomes kLastPage.
    OnboardingState next = m_state;
    next.page = std::clamp(page, 0, OnboardingUsecases::kLastPage);
    setState(next);
}

QCoro::Task<bool> OnboardingNotifier::advance() {
    if (m_state.busy)
        co_return false;
    if (m_state.page < OnboardingUsecases::kLastPage) {
        goTo(m_state.page + 1);
        co_return false;
    }
    // Raised before the first co_await, so a second press during the permission question stops at
    // the busy check above. The empty third field clears the message of an earlier failed try.
    setState({m_state.page, true, {}});
    QPointer<OnboardingNotifier> self(this);
    // A refused permission or a failing reminder sync never keeps anyone in onboarding.
    try {
        auto ask = m_reminders->requestPermissionsAndSync();
        co_await ask;
    } catch (const std::exception &e) {
        AppLogger::warn(QStringLiteral("Could not set up reminders while finishing onboarding: ") +
                        QString::fromUtf8(e.what()));
    }
    // The notifier may have been destroyed during the wait, and finish() reads its members.
    if (!self)
        co_return false;
    co_await finish();
    co_return true;
}

QCoro::Task<bool> OnboardingNotifier::skip() {
    if (m_state.busy)
        co_return false;
    setState({m_state.page, true, {}});
    co_await finish();
    co_return true;
}

QCoro::Task<void> OnboardingNotifier::finish() {
    // Busy stays set once the flag is stored: there is nothing more to press. A failure makes
    // the buttons work again, with a line saying why, so the user can try again.
    QPointer<OnboardingNotifier> self(this);
    std::exception_ptr failure;
    try {
        auto store = m_preferences->setOnboardingComplete();
        co_await store;
    } catch (...) {
        // Any exception type is kept here and rethrown once the state is put right, so the caller
        // still gets the original error.
        failure = std::current_exception();
    }
    if (failure) {
        // The page is read again at this point because goTo() may have moved it during the write.
        if (self)
            self->setState({self->m_state.page, false, QStringLiteral("Your progress could not be saved. Try again.")});
        std::rethrow_exception(failure);
    }
}

void OnboardingNotifier::pressAction() {
    const int from = m_state.page;
    QPointer<OnboardingNotifier> self(this);
    // The lambda captures nothing: it is a temporary that is gone after this statement, while its
    // coroutine may still be suspended. Parameters are copied into the coroutine's frame and live
    // as long as it does.
    [](QPointer<OnboardingNotifier> self, int from) -> QCoro::Task<> {
        try {
            const bool done = co_await self->advance();
            if (!self)
                co_return;
            // advance() returns false both for a page move and for a press while busy. Comparing
            // with the page before the press tells them apart, so a busy press emits no signal.
            if (done)
                emit self->finished();
            else if (self->m_state.page != from)
                emit self->advanced(self->m_state.page);
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("Could not store that onboarding is complete: ") +
                            QString::fromUtf8(e.what()));
        }
    }(self, from);
}

void OnboardingNotifier::pressSkip() {
    QPointer<OnboardingNotifier> self(this);
    [](QPointer<OnboardingNotifier> self) -> QCoro::Task<> {
        try {
            const bool done = co_await self->skip();
            if (self && done)
                emit self->finished();
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("Could not store that onboarding is complete: ") +
                            QString::fromUtf8(e.what()));
        }
    }(self);
}

void OnboardingNotifier::setState(OnboardingState state) {
    // Equal state is dropped, so going to the page already shown does not make QML read the
    // properties again.
    if (state.page == m_state.page && state.busy == m_state.busy && state.error == m_state.error)
        return;
    m_state = state;
    emit stateChanged();
}

const Provider<OnboardingNotifier> onboardingNotifierProvider{
    QStringLiteral("onboardingNotifierProvider"), [](ProviderContainer &c) {
        return std::make_shared<OnboardingNotifier>(c.get(preferencesServiceProvider), c.get(reminderSyncProvider));
    }};

} // namespace tovrin
