#pragma once

#include "core/platform/credential_store.h"

#include <QHash>
#include <QTimer>

#include <coroutine>
#include <utility>
#include <vector>

namespace tovrin::test {

// The system keyring as the user may meet it: answering, slow or stopped (its calls wait until
// the test lets them answer, or until they time out as D-Bus calls to a stopped service do),
// failing, missing from the session bus, or locked.
class SlowKeyring : public CredentialStore {
public:
    enum class Reads { Answer, Wait, Fail, NoService, Locked };

    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (m_timingOut)
            throw CredentialStoreError(QStringLiteral("Did not receive a reply (timeout)"));
        if (reads == Reads::Wait) {
            UntilAnswered answered{this, Held::Read};
            if (co_await answered)
                throw CredentialStoreError(QStringLiteral("Did not receive a reply (timeout)"));
        }
        if (reads == Reads::Fail)
            throw CredentialStoreError(QStringLiteral("Cannot autolaunch D-Bus without X11 $DISPLAY"));
        if (reads == Reads::NoService)
            throw CredentialStoreUnavailable(QStringLiteral("No keyring service is running."));
        if (reads == Reads::Locked && values.contains(key))
            throw CredentialStoreLocked(QStringLiteral("The keyring is locked."));
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (holdWrites) {
            UntilAnswered answered{this, Held::Write};
            if (co_await answered)
                throw CredentialStoreError(QStringLiteral("Did not receive a reply (timeout)"));
        }
        if (reads == Reads::NoService)
            throw CredentialStoreUnavailable(QStringLiteral("No keyring service is running."));
        if (reads == Reads::Locked)
            throw CredentialStoreError(QStringLiteral("Cannot create an item in a locked collection"));
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        if (m_timingOut)
            throw CredentialStoreError(QStringLiteral("Did not receive a reply (timeout)"));
        if (holdRemovals) {
            UntilAnswered answered{this, Held::Removal};
            if (co_await answered)
                throw CredentialStoreError(QStringLiteral("Did not receive a reply (timeout)"));
        }
        if (reads == Reads::NoService)
            throw CredentialStoreUnavailable(QStringLiteral("No keyring service is running."));
        if (reads == Reads::Locked && values.contains(key))
            throw CredentialStoreLocked(QStringLiteral("The keyring is locked."));
        values.remove(key);
        co_return;
    }

    // Every waiting call answers, as the keyring does once it is up again.
    void answer() {
        reads = Reads::Answer;
        holdRemovals = false;
        holdWrites = false;
        m_timingOut = false;
        resumeAll(false);
    }
    // Every waiting call fails, as calls to a stopped keyring do once D-Bus gives up on them, and
    // so does every read or removal after them, until answer().
    void timeOut() {
        m_timingOut = true;
        resumeAll(true);
    }
    int waitingCalls() const { return int(m_waiting.size()); }

    Reads reads = Reads::Answer;
    // Removals wait too (a stopped keyring), until answer().
    bool holdRemovals = false;
    // Writes wait (a keyring asking for its password, or a stopped one), until answer().
    bool holdWrites = false;
    QHash<QString, QString> values;

private:
    // Answers true when the call timed out.
    enum class Held { Read, Write, Removal };
    struct UntilAnswered {
        SlowKeyring *keyring;
        Held call;
        bool timedOut = false;
        bool await_ready() const noexcept {
            switch (call) {
            case Held::Read:
                return keyring->reads != Reads::Wait;
            case Held::Write:
                return !keyring->holdWrites;
            case Held::Removal:
                return !keyring->holdRemovals;
            }
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { keyring->m_waiting.push_back({waiter, this}); }
        bool await_resume() const noexcept { return timedOut; }
    };
    void resumeAll(bool timedOut) {
        for (const auto &entry : std::exchange(m_waiting, {})) {
            entry.second->timedOut = timedOut;
            const std::coroutine_handle<> waiter = entry.first;
            QTimer::singleShot(0, [waiter] { waiter.resume(); });
        }
    }
    std::vector<std::pair<std::coroutine_handle<>, UntilAnswered *>> m_waiting;
    bool m_timingOut = false;
};

} // namespace tovrin::test
