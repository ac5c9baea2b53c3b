#pragma once

#include <QString>

#include <optional>

namespace tovrin {

// Who is closing tasks on this device: the signed-in account's label, or nothing while the
// program runs without an account. The task tree passes it to the task service as the closer.
class ActorNameSource {
public:
    virtual ~ActorNameSource() = default;
    virtual std::optional<QString> currentActorName() const = 0;
};

// No account: tasks are closed without a name.
class LocalOnlyActorName final : public ActorNameSource {
public:
    std::optional<QString> currentActorName() const override { return std::nullopt; }
};

} // namespace tovrin
