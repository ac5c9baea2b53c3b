/*
 * Reads the branch names of one connection through the repositories screen and publishes them as
 * rows that mark the default and the tracked branch. The screen and connection id must be set
 * before loading, because the first run that finds a screen is the only one. The run may outlive
 * this object while it waits, so it holds a guarded pointer to it.
 */
#include "branch_picker_state.h"

#include "core/network/api_failure.h"
#include "core/utils/app_logger.h"

namespace tovrin {

BranchPickerState::BranchPickerState(QObject *parent) : QObject(parent) {}

void BranchPickerState::setScreen(ReposScreenState *screen) {
    if (screen == m_screen)
        return;
    m_screen = screen;
    emit screenChanged();
}

void BranchPickerState::setConnectionId(const QString &id) {
    if (id == m_connectionId)
        return;
    m_connectionId = id;
    emit screenChanged();
}

void BranchPickerState::load() {
    // The pointer is a parameter, not a capture: parameters are kept in the coroutine frame, while
    // captures would die with the temporary lambda at its first suspension.
    [](QPointer<BranchPickerState> self) -> QCoro::Task<> {
        try {
            auto loading = self->runLoad();
            co_await loading;
        } catch (...) {
            AppLogger::warn(QStringLiteral("repos: branches could not be shown: ") +
                            ApiFailure::forLog(std::current_exception()));
        }
    }(this);
}

QCoro::Task<> BranchPickerState::runLoad() {
    // A call without a screen returns before the flag is set, so a later call can still load.
    if (m_started || !m_screen)
        co_return;
    m_started = true;
    QPointer<BranchPickerState> self(this);
    // Taken before the wait, so the marks reflect the connection as it was when loading began.
    const QVariantMap info = m_screen->connectionInfo(m_connectionId);
    QStringList names;
    try {
        auto reading = m_screen->branchesFor(m_connectionId);
        names = co_await reading;
    } catch (...) {
        // A failed read leaves the names empty and goes on, so loading still ends, with an empty
        // list.
        AppLogger::warn(QStringLiteral("repos: branches could not be read: ") + ApiFailure::forLog(std::current_exception()));
    }
    if (!self)
        co_return;
    const QString current = info.value(QStringLiteral("branch")).toString();
    const QString fallback = info.value(QStringLiteral("defaultBranch")).toString();
    m_branches.clear();
    for (const QString &name : names)
        m_branches.append(QVariantMap{{QStringLiteral("name"), name},
                                      {QStringLiteral("isDefault"), name == fallback},
                                      {QStringLiteral("isCurrent"), name == current}});
    // Rows and the loading flag change before the signal, so listeners see both at once.
    m_branchModel.setRows(KeyedListModel::itemRows(m_branches, QStringLiteral("name")));
    m_loading = false;
    emit branchesChanged();
}

} // namespace tovrin
