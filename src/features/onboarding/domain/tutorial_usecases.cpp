/*
 * Supplies the user guide as a fixed, ordered list and does the index arithmetic for moving
 * through it. The list is built once, on first use, and handed out by reference. Index handling
 * rests on kStepCount and not on the list's size, so the two must agree: a step added without
 * raising the constant could not be reached through boundedIndex(), and one removed without
 * lowering it would let a bounded index run past the end. The progress label goes through the same
 * clamp, so a label and the step chosen with boundedIndex() refer to the same position.
 */
#include "features/onboarding/domain/tutorial_usecases.h"

#include <algorithm>

namespace tovrin {
namespace {

// Builds the steps in the order they are toured. The values fill TutorialStep by position: id,
// title, body, where, tips, note. The first four are all strings, so swapping two of them, or
// reordering the struct's fields, still compiles and puts text in the wrong place. The tips may
// differ in number from step to step, and a step without a closing note passes std::nullopt, as
// "projects" does.
QList<TutorialStep> buildSteps() {
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    return {
        {s("dashboard"), s("Start from the Dashboard"),
         s("The Dashboard is your daily check-in: what is active, what was planned, what actually happened, and what "
           "is moving toward release."),
         s("Dashboard"),
         {s("Read active-project progress before starting new work."),
          s("Compare planned and tracked time in the weekly momentum card."),
          s("Use repository and release snapshots to spot work that has landed."),
          s("Refresh when you want the newest synced account data immediately.")},
         s("The Dashboard summarizes existing data. It does not run a GitHub sync just because you opened it.")},
        {s("projects"), s("Keep projects intentionally active"),
         s("Projects are the top level of Tovrin. The work-in-progress cap keeps attention on a small active set "
           "without deleting the rest."),
         s("Projects"),
         {s("Create a project with a name, key, colour, and useful tags."),
          s("Park work you are not actively pursuing; everything inside stays safe."),
          s("Use reorder mode to set project priority independently of roadmap phases."),
          s("Archive finished projects and filter them back into view when needed.")},
         std::nullopt},
        {s("tasks"), s("Turn work into traceable tasks"),
         s("Tasks can be nested, tagged, filtered, assigned to a phase, and referenced by their stable project key "
           "from a commit."),
         s("Open a project \u2192 Tasks"),
         {s("Use the composer for quick top-level tasks or the add-subtask action on a row."),
          s("Open a task to add notes, reminders, tags, and local attachments."),
          s("Filter open, completed, unphased, phase-specific, or tagged work."),
          s("Drag from the handle to reorder; drop a subtask in the promotion area to move it to the top level.")},
         s("A key such as TVK-42 in a default-branch commit closes that task. Write \u201crefs TVK-42\u201d when the "
           "commit is evidence but does not finish it.")},
        {s("roadmap"), s("Build a roadmap that ends in a release"),
         s("Scopes describe delivery horizons, phases divide each horizon, and versions are the thing completed work "
           "eventually ships in."),
         s("Open a project \u2192 Scopes"),
         {s("Create scopes such as v1, v2, or post-launch and order scopes independently."),
          s("Add and reorder phases inside their own scope; a phase may have an optional deadline."),
          s("Assign tasks individually or use the multi-task picker for a phase."),
          s("Finish a phase without forcing unfinished tasks closed, then target a version."),
          s("Draft and edit release notes from the commits that closed the shipped tasks.")},
         s("Deleting a phase detaches its tasks instead of deleting them. A published version remains the single "
           "source of truth for what shipped.")},
        {s("planner"), s("Plan time before the week happens"),
         s("The Planner records intent. Blocks can repeat weekly or happen once, and reminders stay on the device."),
         s("Planner"),
         {s("Select a day and block out time against the project you intend to move."),
          s("Choose a one-time date or repeat on selected weekdays with an optional end date."),
          s("Set start reminders and use the end notification as a wrap-up prompt."),
          s("Open the weekly review to compare planned, tracked, and aligned time.")},
         s("Aligned time means a real work session overlapped a planned block for the same project\u2014not merely "
           "that the weekly totals matched.")},
        {s("focus"), s("Track the work that actually happened"),
         s("Focus sessions are evidence. They turn a plan into a measured record without pretending every minute "
           "belongs to a completed task."),
         s("Focus"),
         {s("Choose a project and optionally the task you are working on."),
          s("Start the timer when work starts and stop it when the session ends."),
          s("Sessions shorter than one minute are discarded as accidental taps."),
          s("Review kept time from Focus or alongside the plan in the weekly review.")},
         s("Starting a new session closes an existing running one, so overlapping timers can never double-count the "
           "same wall-clock time.")},
        {s("repositories"), s("Connect commits to the plan"),
         s("The GitHub App gives Tovrin read-only access to repositories you choose. Commits become evidence and can "
           "close named tasks."),
         s("Repos"),
         {s("Sign in to Tovrin, install the GitHub App, and select repository access."),
          s("Link each authorized repository to the matching Tovrin project."),
          s("Choose the tracked branch when it differs from the repository default."),
          s("Open commit details to inspect changed files, patches, and linked tasks.")},
         s("Only commits on the default branch close tasks. Feature-branch work becomes closing evidence after it "
           "reaches the default branch.")},
        {s("account"), s("Sync, collaborate, and recover safely"),
         s("Tovrin works locally without an account. Signing in adds durable sync, and project membership adds "
           "collaboration without changing the local workflow."),
         s("Dashboard \u2192 Settings"),
         {s("Sign in when you want projects and history restored on another device."),
          s("Invite members from Project Settings and choose the smallest useful role."),
          s("Configure release-approval stages when a version needs formal sign-off."),
          s("Use Settings for appearance, account status, legal pages, support, and this guide."),
          s("When signing out, choose explicitly whether this device keeps or clears its local data.")},
         s("Attachments remain on the device that added them until attachment upload ships. The rest of the "
           "supported project record syncs through your account.")},
    };
}

} // namespace

// The reference stays valid for the rest of the program, so callers may keep it without copying.
// It is indexed from 0; pass an index through boundedIndex() first, as the list itself does not
// clamp.
const QList<TutorialStep> &TutorialUsecases::steps() {
    // A function-local static is initialised on the first call, once even if several threads
    // arrive together, so the text costs nothing until the guide is needed.
    static const QList<TutorialStep> all = buildSteps();
    return all;
}

// With eight steps the range is 0 to 7: -1 becomes 0, 8 becomes 7, and 3 stays 3. kStepCount must
// stay at least 1, since std::clamp needs a lower bound that does not exceed the upper one.
int TutorialUsecases::boundedIndex(int index) { return std::clamp(index, 0, kStepCount - 1); }

QString TutorialUsecases::progressLabel(int index) {
    // Clamping comes before the + 1, so even the largest int cannot overflow. Index 2 reads "Step
    // 3 of 8", and index 9 is first bounded to 7 and reads "Step 8 of 8".
    return QStringLiteral("Step %1 of %2").arg(boundedIndex(index) + 1).arg(kStepCount);
}

} // namespace tovrin
