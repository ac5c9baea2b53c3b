/*
 * Checks and saves the display name for the profile name sheet. Services are either handed to the
 * constructor or fetched in componentComplete, and without a service saveName refuses at once. The
 * save is a coroutine that may outlive the sheet, so it works on its own copies of the services
 * and looks at the object again only after checking that it still exists.
 */
#include "features/account/presentation/profile_name_state.h"

#include "core/network/api_failure.h"
#include "core/providers/qml_container.h"
#include "core/utils/toast_sink.h"
#include "core/utils/app_logger.h"
#include "features/account/account_profile_providers.h"
#include "features/account/domain/account_profile_service.h"
#include "features/account/domain/profile_name_usecases.h"

#include <QPointer>
#include <QQmlEngine>

namespace tovrin {

ProfileNameState::ProfileNameState(QObject *parent) : QObject(parent) {}

ProfileNameState::ProfileNameState(std::shared_ptr<AccountProfileService> service, std::shared_ptr<ToastSink> toasts,
                                   QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_toasts(std::move(toasts)) {}

ProfileNameState::~ProfileNameState() = default;

void ProfileNameState::componentComplete() {
    // A service from the constructor is kept, and the container is not asked at all.
    if (m_service)
        return;
    ProviderContainer *container = installedContainer(qmlEngine(this));
    if (!container) {
        AppLogger::warn(QStringLiteral("Profile name: no state container"));
        return;
    }
    try {
        m_service = container->get(accountProfileServiceProvider);
        m_toasts = container->get(toastSinkProvider);
    } catch (...) {
        AppLogger::warn(QStringLiteral("Profile name could not start: ") + ApiFailure::forLog(std::current_exception()));
    }
}

QString ProfileNameState::validate(const QString &text) const { return ProfileNameUsecases::validate(text).value_or(QString()); }

void ProfileNameState::setSaving(bool saving) {
    if (saving == m_saving)
        return;
    m_saving = saving;
    emit savingChanged();
}

void ProfileNameState::save(const QString &text) {
    // The task is a parameter and not a capture: parameters are moved into the coroutine's frame,
    // while captures would die with this temporary lambda at the first suspension.
    [](QCoro::Task<bool> saving) -> QCoro::Task<> {
        try {
            co_await std::move(saving);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Profile name: ") + ApiFailure::forLog(std::current_exception()));
        }
    }(saveName(text));
}

QCoro::Task<bool> ProfileNameState::saveName(QString text) {
    // validate returns a sentence when the text is refused, so a value here means no save.
    if (m_saving || !m_service || ProfileNameUsecases::validate(text))
        co_return false;
    QPointer<ProfileNameState> self(this);
    const std::shared_ptr<AccountProfileService> service = m_service;
    const std::shared_ptr<ToastSink> toasts = m_toasts;
    setSaving(true);
    // Kept for later instead of handled in the catch block, so that one check for a closed sheet
    // comes before both outcomes.
    std::exception_ptr error;
    try {
        auto updating = service->updateDisplayName(text);
        co_await updating;
    } catch (...) {
        error = std::current_exception();
    }
    // The sheet closed meanwhile: nobody to tell.
    if (!self)
        co_return !error;
    if (error) {
        AppLogger::warn(QStringLiteral("The profile name could not be saved: ") + ApiFailure::forLog(error));
        // Cleared on failure, so that the person can save again from the same sheet.
        self->setSaving(false);
        if (toasts)
            toasts->showError(ApiFailureMessage::forError(error, QStringLiteral("Could not save your name.")));
        co_return false;
    }
    // Stays set: the sheet closes.
    emit self->saved();
    // The object is not touched after the signal, as a handler may have destroyed it.
    co_return true;
}

} // namespace tovrin
