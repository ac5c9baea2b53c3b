#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QPointer>

#include <utility>

namespace tovrin {

// Work that must not be cut off by the program ending (a sign-out the user confirmed): the
// window's close waits for it, within the close's one bound. Whoever runs such work holds it for
// as long as it runs.
class WorkInFlight : public QObject {
    Q_OBJECT
public:
    // Held while alive; move-only.
    class Hold {
    public:
        Hold() = default;
        explicit Hold(WorkInFlight *work);
        Hold(Hold &&other) noexcept : m_work(std::exchange(other.m_work, nullptr)) {}
        Hold &operator=(Hold &&other) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { release(); }
        void release();

    private:
        QPointer<WorkInFlight> m_work;
    };

    explicit WorkInFlight(QObject *parent = nullptr) : QObject(parent) {}

    Hold hold() { return Hold(this); }
    bool busy() const { return m_held > 0; }
    // The program is about to close: whoever has work to do before it ends takes a hold now.
    void announceClosing() { emit closing(); }

signals:
    // The last hold ended.
    void settled();
    void closing();

private:
    int m_held = 0;
};

// One for the whole program; the window's close reads it.
inline const Provider<WorkInFlight> workInFlightProvider{
    QStringLiteral("workInFlightProvider"), [](ProviderContainer &) { return std::make_shared<WorkInFlight>(); }};

} // namespace tovrin
