#pragma once

#include "core/enums/enum_names.h"

namespace tovrin {

// Status of a project, stored by name in projects.status.
enum class ProjectStatus { active, parked, archived };
// Status of a task, stored by name in tasks.status.
enum class TaskStatus { todo, inProgress, blocked, done };
// Priority of a task, stored by name in tasks.priority.
enum class TaskPriority { none, low, medium, high, urgent };
// Whether work on a project is moving; derived from its tasks and focus sessions, never stored.
// Readers map it to labels by index, so the order is fixed.
enum class ProjectHealth { moving, slowing, stalled, resting };
// Load state of a screen's state holder; memory only.
enum class ViewStatus { initial, loading, ready, empty, error };

// These have no fallback: a stored name outside the values (only the sync can bring one) gives
// nothing from enumFromName, and the reader decides.
template <> struct EnumNames<ProjectStatus> {
    static constexpr std::string_view typeName = "ProjectStatus";
    static constexpr std::array<std::string_view, 3> names{"active", "parked", "archived"};
};
template <> struct EnumNames<TaskStatus> {
    static constexpr std::string_view typeName = "TaskStatus";
    static constexpr std::array<std::string_view, 4> names{"todo", "inProgress", "blocked", "done"};
};
template <> struct EnumNames<TaskPriority> {
    static constexpr std::string_view typeName = "TaskPriority";
    static constexpr std::array<std::string_view, 5> names{"none", "low", "medium", "high", "urgent"};
};
template <> struct EnumNames<ProjectHealth> {
    static constexpr std::string_view typeName = "ProjectHealth";
    static constexpr std::array<std::string_view, 4> names{"moving", "slowing", "stalled", "resting"};
};
template <> struct EnumNames<ViewStatus> {
    static constexpr std::string_view typeName = "ViewStatus";
    static constexpr std::array<std::string_view, 5> names{"initial", "loading", "ready", "empty", "error"};
};

} // namespace tovrin
