#pragma once

#include "core/enums/enum_names.h"
#include "core/enums/shared_enums.h"

#include <QString>

#include <optional>
#include <stdexcept>

namespace tovrin {

// What the roadmap view lets the user drag: nothing, whole scopes, or phases within their scope.
enum class RoadmapReorderMode { none, scopes, phases };
// Status filter of the phase task picker: tasks not done, done tasks, every task.
enum class PhaseTaskStatusFilter { open, closed, all };

template <> struct EnumNames<RoadmapReorderMode> {
    static constexpr std::string_view typeName = "RoadmapReorderMode";
    static constexpr std::array<std::string_view, 3> names{"none", "scopes", "phases"};
};
template <> struct EnumNames<PhaseTaskStatusFilter> {
    static constexpr std::string_view typeName = "PhaseTaskStatusFilter";
    static constexpr std::array<std::string_view, 3> names{"open", "closed", "all"};
};

// The task count of a phase or of a whole scope.
struct PhaseProgress {
    qint64 done = 0;
    qint64 total = 0;

    bool operator==(const PhaseProgress &) const = default;
};

// The little the roadmap rules read of a task. The tasks feature owns the full record; its
// callers hand these over so the roadmap never depends on that feature's internals.
struct RoadmapTask {
    QString id{};
    // The full key as the user sees it (TVK-7-pu5).
    QString key{};
    // As stored: drafting copies it into the entry unchanged.
    QString title{};
    std::optional<QString> scopePhaseId{};
    TaskStatus status = TaskStatus::todo;

    bool isDone() const { return status == TaskStatus::done; }
    bool operator==(const RoadmapTask &) const = default;
};

// Raised when a new version repeats the name and build number of another one of its project.
class VersionAlreadyExistsException : public std::runtime_error {
public:
    explicit VersionAlreadyExistsException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Raised when a phase is saved for a scope that no longer exists (deleted here or by sync);
// nothing was written.
class MissingScopeError : public std::runtime_error {
public:
    explicit MissingScopeError(const QString &scopeId)
        : std::runtime_error("That scope no longer exists"), m_scopeId(scopeId) {}

    const QString &scopeId() const { return m_scopeId; }

private:
    QString m_scopeId;
};

} // namespace tovrin
