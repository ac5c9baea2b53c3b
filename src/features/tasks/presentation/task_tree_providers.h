#pragma once

#include "core/platform/reveal_controller.h"
#include "core/providers/provider_container.h"
#include "features/tasks/domain/task_clock.h"
#include "features/tasks/presentation/task_files_notifier.h"
#include "features/tasks/presentation/task_tree_notifier.h"

#include <functional>
#include <memory>

namespace tovrin {

// One task tree per project id, kept until the container goes.
extern const ProviderFamily<QString, TaskTreeNotifier> taskTreeNotifierProvider;

// What the project page runs after a while without pointer input: a sync now, not awaited.
extern const Provider<std::function<void()>> taskScreenIdleSyncProvider;
// What the project page runs once when its route is popped: pending changes flushed, not awaited.
extern const Provider<std::function<void()>> taskScreenExitSyncProvider;

// Makes the one-shot timers of the project page; tests drive time through their own.
using TaskScreenTimerFactory = std::function<std::unique_ptr<RevealTimer>()>;
extern const Provider<TaskScreenTimerFactory> taskScreenTimerFactoryProvider;

// The files of one task, by task id, kept until the container goes.
extern const ProviderFamily<QString, TaskFilesNotifier> taskFilesNotifierProvider;
// Opens an attached file with the system's default application; tests record instead.
extern const Provider<FileOpener> taskFileOpenerProvider;

// "Now" for the task sheets' reminder texts and presets; tests pin it.
extern const Provider<TaskClock> taskSheetClockProvider;

} // namespace tovrin
