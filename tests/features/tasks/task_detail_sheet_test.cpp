/*
 * Drives the task detail sheet as a user would, by item name, and checks the result in the sheet,
 * in the database and in the toasts. A test loads the page, seeds a task and opens its sheet; a
 * tap or an edit then writes to the database, and the change comes back through the page's tree
 * state to the sheet. Raw SQL stands in for a change synced from another device. Writes land
 * later, so an expected change is polled for, while an expected absence of change is checked once
 * the database has gone quiet. Tests needing another time set the clock before loading.
 */
#include "task_sheet_fixture.h"

#include "features/tasks/presentation/task_detail_state.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QJSValue>
#include <QPointer>
#include <QTest>

using namespace tovrin;
using namespace tovrin::test;

using TaskDetailSheet = TaskSheetFixture;

// The three seeded phases cover both sides of the chip filter: alpha and beta are offered, while
// gamma, being finished, is left out for a task that has no phase.
TEST_F(TaskDetailSheet, OpensFromTheRowHookWithTitleKeyAndSections) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Ship the beta"));
    ASSERT_TRUE(openSheet(id));
    EXPECT_EQ(prop("sheet-title", "text"), "Ship the beta");
    EXPECT_TRUE(prop("sheet-subtitle", "text").startsWith("TVK-1-")) << prop("sheet-subtitle", "text").toStdString();
    EXPECT_EQ(prop("task-reminder-summary", "text"), "No reminder. The task sits in the list until done.");
    EXPECT_EQ(prop("task-reminder-pick", "label"), "Pick a time…");
    EXPECT_EQ(prop("task-tag-picker-hint", "text"), "Tap a tag to add or remove it.") << "the starter tags";
    EXPECT_NE(item("task-phase-alpha"), nullptr);
    EXPECT_NE(item("task-phase-beta"), nullptr);
    EXPECT_EQ(item("task-phase-gamma"), nullptr) << "finished and not the task's";
}

// Notes are committed when the field loses focus or the sheet closes. What is typed is cleaned
// first and then compared with what is stored, so a difference that cleaning removes causes no
// write.
TEST_F(TaskDetailSheet, NotesAreSavedTrimmedAsPlainTextAndOnlyWhenChanged) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Write notes"));
    ASSERT_TRUE(openSheet(id));
    QQuickItem *field = item("task-detail-notes-input");
    ASSERT_NE(field, nullptr);
    // Focus is taken before the text is set, so that dropping it afterwards is a real loss of
    // focus, which is what triggers the save.
    const auto blur = [&](const QString &text) {
        field->forceActiveFocus();
        QQmlProperty::write(field, "text", text);
        field->setFocus(false);
        ui->settle(30);
    };

    // Pasted text with control characters keeps its words and line breaks.
    blur(QStringLiteral("  Line\u0007 one\r\nTwo\u0000 <b>x</b>\u001b  "));
    // The bell, null and escape characters are dropped, the CR LF pair becomes a single line feed
    // and the outer blanks go. The markup stays as literal characters. The null sits inside the
    // literal without cutting it short, since QStringLiteral takes its length from the array.
    ASSERT_TRUE(ui->waitFor([&] { return column("notes", id) == db::SqlValue(QStringLiteral("Line one\nTwo <b>x</b>")); }));
    // Both values are read after the first save has landed; read earlier, the stamp would differ
    // from the later one even if the second blur wrote nothing.
    const db::SqlValue stamped = column("updated_at", id);
    const db::SqlValue title = column("title", id);

    blur(QStringLiteral("\tLine one\nTwo <b>x</b>   "));
    // An edit that should write nothing gives no condition to poll for. Without this wait the
    // stamp could match simply because a write was still on its way.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(column("updated_at", id), stamped) << "only surrounding blanks differ";

    blur(QStringLiteral("   "));
    // The monostate alternative is SQL NULL, so notes of nothing but blanks must not end up as an
    // empty string.
    ASSERT_TRUE(ui->waitFor([&] { return std::holds_alternative<std::monostate>(column("notes", id)); }))
        << "emptied notes are stored as none";
    EXPECT_EQ(column("title", id), title) << "a note edit writes only the notes";

    // Closing the sheet keeps what was still being typed.
    field->forceActiveFocus();
    // The field still has focus when the sheet is closed, so the close itself has to commit the
    // text.
    QQmlProperty::write(field, "text", QStringLiteral("Typed then closed"));
    ui->click("sheet-close");
    ASSERT_TRUE(ui->waitFor([&] { return column("notes", id) == db::SqlValue(QStringLiteral("Typed then closed")); }));
}

// Whether to save depends on the user having edited the field, not on the field's text differing
// from the stored notes. Both the cleaned-up form of odd stored text and an outdated copy in the
// field would otherwise overwrite what sync delivered.
TEST_F(TaskDetailSheet, NotesLeftUntouchedNeverWriteBackOverASyncedChange) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Synced notes"));
    // Stored notes with a CR and trailing blanks, as another device may write them.
    exec(*db, QStringLiteral("UPDATE tasks SET notes = ? WHERE id = ?"), {QStringLiteral("One\r\nTwo  "), id});
    // The sheet is opened once the page holds these notes, so the field starts from the text with
    // the CR and not from the seeded task.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(id)->notes() == QStringLiteral("One\r\nTwo  "); }));
    const db::SqlValue stamped = column("updated_at", id);
    ASSERT_TRUE(openSheet(id));
    QQuickItem *field = item("task-detail-notes-input");
    ASSERT_NE(field, nullptr);

    // Focus in and out without typing: nothing is written.
    field->forceActiveFocus();
    field->setFocus(false);
    ASSERT_TRUE(waitForQuietDatabase(*db));
    // Cleaning would turn the stored text into "One\nTwo", which differs from it. A save based on
    // that comparison would move the stamp here, although nothing was typed.
    EXPECT_EQ(column("updated_at", id), stamped);

    // Sync changes the notes while the sheet is open; closing it keeps them.
    exec(*db, QStringLiteral("UPDATE tasks SET notes = 'From the other device' WHERE id = ?"), {id});
    // The close must happen after the page has received the synced notes; closing earlier would
    // test a different order of events.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(id)->notes() == QStringLiteral("From the other device"); }));
    ui->click("sheet-close");
    ASSERT_TRUE(ui->waitFor([&] { return !item("task-detail-sheet"); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(column("notes", id), db::SqlValue(QStringLiteral("From the other device")));

    // An edit made in the field is still written.
    ASSERT_TRUE(openSheet(id));
    // The sheet was closed and opened again, so the field is looked up anew; the earlier pointer
    // belonged to the closed sheet.
    field = item("task-detail-notes-input");
    field->forceActiveFocus();
    QQmlProperty::write(field, "text", QStringLiteral("Mine"));
    field->setFocus(false);
    ASSERT_TRUE(ui->waitFor([&] { return column("notes", id) == db::SqlValue(QStringLiteral("Mine")); }));
}

// Preset numbers are positions in the list of presets still ahead, not fixed meanings. With the
// evening one gone, position 1 is tomorrow morning; before 18:00 the same position is "This
// evening".
TEST_F(TaskDetailSheet, PresetsAtHalfPastSixSetTheReminderWithASuccessToast) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Call back"));
    ASSERT_TRUE(openSheet(id));
    EXPECT_EQ(prop("task-reminder-preset-0", "label"), "In an hour");
    EXPECT_EQ(prop("task-reminder-preset-1", "label"), "Tomorrow morning");
    EXPECT_EQ(prop("task-reminder-preset-2", "label"), "Next week");
    EXPECT_EQ(item("task-reminder-preset-3"), nullptr) << "\"This evening\" has passed at 18:30";

    tap("task-reminder-preset-1");
    ASSERT_TRUE(ui->waitFor([&] { return toasts->successes.size() == 1; }));
    EXPECT_EQ(toasts->successes.first(), "Reminder set for Tomorrow at 9:00" + nbsp + "AM.");
    EXPECT_EQ(remindAtOf(id), QDateTime(QDate(2026, 6, 11), QTime(9, 0)));
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-reminder-summary", "text") == "Tomorrow at 9:00" + nbsp + "AM"; }));
    EXPECT_EQ(prop("task-reminder-pick", "label"), "Change…");

    tap("task-reminder-clear");
    ASSERT_TRUE(ui->waitFor([&] { return !remindAtOf(id).has_value(); }));
    // A toast for clearing could arrive after the reminder is gone from the database, so the count
    // is taken once the writes are done.
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(toasts->successes.size(), 1) << "clearing shows no toast";
    EXPECT_TRUE(toasts->errors.isEmpty());
}

TEST_F(TaskDetailSheet, PickFlowOnTheSpringForwardDaySaysTomorrow) {
    // 8 March 2026, 20:00 in New York: the clocks went forward this morning, so local midnights
    // are 23 hours apart and only calendar days give the right word.
    now = QDateTime(QDate(2026, 3, 8), QTime(20, 0));
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Renew domain"));
    ASSERT_TRUE(openSheet(id));

    tap("task-reminder-pick");
    ASSERT_TRUE(ui->waitForItem("task-reminder-date-picker"));
    // The day cell exists but has no callable tap handler: the 7th is shown in the month and
    // cannot be chosen on the 8th.
    EXPECT_FALSE(QQmlProperty::read(item("date-picker-day-7"), "tapHandler").value<QJSValue>().isCallable())
        << "days before today cannot be picked";
    ui->click("date-picker-day-9");
    ASSERT_TRUE(ui->waitFor([&] { return item("task-reminder-time-picker") && item("task-reminder-time-picker")->isVisible(); }));
    // The pickers start at the default: midnight plus 33 hours, 10:00 after the short day.
    EXPECT_EQ(QQmlProperty::read(item("task-reminder-time-picker"), "hour").toInt(), 10);
    tap("task-reminder-pick-confirm");

    ASSERT_TRUE(ui->waitFor([&] { return toasts->successes.size() == 1; }));
    // From midnight on the 8th to midnight on the 9th is 23 hours, which whole 24-hour steps count
    // as 0 days, giving today. Comparing the dates gives 1, hence "Tomorrow".
    EXPECT_EQ(toasts->successes.first(), "Reminder set for Tomorrow at 10:00" + nbsp + "AM.");
    EXPECT_EQ(remindAtOf(id), QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
}

// The pickers start from the stored reminder while it lies ahead, capped at their last day, and
// from the default once it has passed. The default is 33 hours after today's midnight: from 10
// June that is 11 June at 9:00.
TEST_F(TaskDetailSheet, APassedReminderRestartsThePickersAtTheDefault) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Old reminder"));
    await(service->setReminder(id, QDateTime(QDate(2026, 6, 9), QTime(9, 0))));
    ASSERT_TRUE(openSheet(id));
    ASSERT_TRUE(ui->waitFor([&] {
        return prop("task-reminder-summary", "text") == "Yesterday at 9:00" + nbsp + "AM — already passed";
    }));
    QObject *sheet = ui->findObject("task-detail-sheet");
    auto *state = qvariant_cast<QObject *>(QQmlProperty::read(sheet, "detailState"));
    QVariantMap start;
    // Called by name through the meta-object, as QML would call it. The call runs directly on this
    // thread, so the map is filled when it returns.
    QMetaObject::invokeMethod(state, "pickStart", Q_RETURN_ARG(QVariantMap, start));
    EXPECT_EQ(start.value("date").toDateTime().date(), QDate(2026, 6, 11));
    EXPECT_EQ(start.value("hour").toInt(), 9);
    // The selectable range starts today, even though the stored reminder lies a day before it.
    EXPECT_EQ(start.value("first").toDateTime().date(), QDate(2026, 6, 10));
    EXPECT_EQ(start.value("last").toDateTime().date(), QDate(2100, 1, 1));

    // A stored time past the pickers' last day starts them on that day, not outside it.
    await(service->setReminder(id, QDateTime(QDate(2150, 1, 1), QTime(9, 0))));
    // The start is worked out from the task as the page knows it, so the new reminder must have
    // arrived there before asking again.
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(id)->remindAt()->date().year() == 2150; }));
    QMetaObject::invokeMethod(state, "pickStart", Q_RETURN_ARG(QVariantMap, start));
    EXPECT_EQ(start.value("date").toDateTime().date(), QDate(2100, 1, 1));
}

TEST_F(TaskDetailSheet, AViewerGetsNoToastOfTheSheetAndNothingSaved) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Shared task"));
    ASSERT_TRUE(openSheet(id));
    // The role changes while the sheet is already open, so the refusal has to come at the moment
    // of the tap and not from how the sheet was built.
    makeViewer();
    tap("task-reminder-preset-0");
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_FALSE(remindAtOf(id).has_value());
    EXPECT_TRUE(toasts->successes.isEmpty());
    EXPECT_EQ(toasts->errors, QStringList{ProjectWriteBlock::kToast}) << "the page's toast of the tree's refusal";
    // The notes can be read, not typed into.
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-detail-notes-input", "readOnly") == "true"; }));
    // Giving back a role that may write makes the same open field editable again, without
    // reopening the sheet.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::contributor}});
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-detail-notes-input", "readOnly") == "false"; }));
}

TEST_F(TaskDetailSheet, TagChipsToggleTheTasksTags) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Tagged"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    const QString bug = pageTree->state().tags.first().id();
    ASSERT_TRUE(openSheet(id));
    tap("task-tag-choice-" + bug);
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tagIdsByTask.value(id).contains(bug); }));
    EXPECT_EQ(prop("task-tag-choice-" + bug, "selected"), "true");
    tap("task-tag-choice-" + bug);
    ASSERT_TRUE(ui->waitFor([&] { return !pageTree->state().tagIdsByTask.value(id).contains(bug); }));
}

// A toggle must add or remove one link and leave the rest alone. If each tap wrote the whole set
// as the sheet last showed it, the second tap would store just its own tag, losing the first tap's
// tag and the link that came from the other device.
TEST_F(TaskDetailSheet, ATagTapChangesOnlyThatTagAndTwoQuickTapsBothLand) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Tagged twice"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    const QString first = pageTree->state().tags.at(0).id();
    const QString second = pageTree->state().tags.at(1).id();
    const QString third = pageTree->state().tags.at(2).id();
    ASSERT_TRUE(openSheet(id));
    // Reads the links from the database itself rather than from the page's state, which may lag
    // behind. It runs again on every poll, so the cached statement is reset after its rows are
    // read.
    const auto linked = [&] {
        QSet<QString> out;
        const QList<db::SqlValue> rows = read(*db, [id](db::Connection &c) {
            QList<db::SqlValue> values;
            const auto statement = c.cached(QStringLiteral("SELECT label_id FROM task_labels WHERE task_id = ?"));
            statement->bindAll({id});
            while (statement->step())
                values.append(statement->value(0));
            statement->reset();
            return values;
        });
        for (const db::SqlValue &v : rows)
            out.insert(db::textFromSql(v).value_or(QString()));
        return out;
    };

    // A link another device just added, not yet shown by the sheet when the user taps.
    exec(*db, QStringLiteral("INSERT INTO task_labels (task_id, label_id) VALUES (?, ?)"), {id, third});
    TaskDetailState *detail = qvariant_cast<TaskDetailState *>(QQmlProperty::read(item("task-detail-sheet"), "detailState"));
    ASSERT_NE(detail, nullptr);
    // Two quick taps on two chips, before either write shows.
    detail->toggleTag(first);
    detail->toggleTag(second);
    ASSERT_TRUE(ui->waitFor([&] { return linked() == QSet<QString>({first, second, third}); }))
        << "both taps and the synced link are kept";

    // Two quick taps on the same chip take it off again.
    detail->toggleTag(first);
    detail->toggleTag(first);
    ASSERT_TRUE(waitForQuietDatabase(*db));
    // The tag is linked at this point, so the two toggles take it off and put it back, and the set
    // ends as it began. Had both worked from the same shown state, both would have removed it and
    // left two tags.
    EXPECT_EQ(linked(), QSet<QString>({first, second, third}));
    tap("task-tag-choice-" + second);
    ASSERT_TRUE(ui->waitFor([&] { return linked() == QSet<QString>({first, third}); }));
}

// Covers the three outcomes of a phase tap: a phase later than the parent's is refused with a
// warning, the phase already selected is cleared at once, and a move from one phase to another
// asks for confirmation.
TEST_F(TaskDetailSheet, PhasePickWarnsConfirmsAndTakesTheTaskOut) {
    ASSERT_TRUE(load());
    const QString parent = seedTask(QStringLiteral("Parent"), std::nullopt, QStringLiteral("alpha"));
    const QString child = seedTask(QStringLiteral("Child"), parent, QStringLiteral("alpha"));
    ASSERT_TRUE(openSheet(child));
    EXPECT_EQ(prop("task-phase-alpha", "selected"), "true");

    // Beta ships after the parent's phase: a warning and no change.
    tap("task-phase-beta");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-warning-dialog"); }));
    ui->settle(250);
    EXPECT_EQ(prop("vask-dialog-title", "text"), "Cannot go in that phase");
    EXPECT_FALSE(prop("vask-dialog-message", "text").isEmpty());
    ui->click("vask-warning-ok");
    ASSERT_TRUE(ui->waitFor([&] { return !shown("vask-warning-dialog"); }));
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(column("scope_phase_id", child), db::SqlValue(QStringLiteral("alpha")));

    // The tapped selected phase takes the task out, without a dialog.
    tap("task-phase-alpha");
    ASSERT_TRUE(ui->waitFor([&] { return std::holds_alternative<std::monostate>(column("scope_phase_id", child)); }));
    EXPECT_FALSE(shown("vask-confirm-dialog"));
    ui->click("sheet-close");
    // The child's sheet must be gone before the parent's is opened, or the lookups by name could
    // still find the old one.
    ASSERT_TRUE(ui->waitFor([&] { return item("task-detail-sheet") == nullptr; }));

    // Moving a placed task asks first; cancel changes nothing, "Move" moves it.
    ASSERT_TRUE(openSheet(parent));
    tap("task-phase-beta");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    EXPECT_EQ(prop("vask-dialog-title", "text"), "Move to another phase?");
    EXPECT_EQ(prop("vask-confirm-accept", "label"), "Move");
    ui->click("vask-confirm-cancel");
    ASSERT_TRUE(waitForQuietDatabase(*db));
    EXPECT_EQ(column("scope_phase_id", parent), db::SqlValue(QStringLiteral("alpha")));
    // The cancelled dialog has to disappear before the next tap; otherwise the wait for the second
    // dialog could be met by the first.
    ASSERT_TRUE(ui->waitFor([&] { return !shown("vask-confirm-dialog"); }));
    ui->settle(50);
    tap("task-phase-beta");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    ui->settle(250);
    ui->click("vask-confirm-accept");
    ASSERT_TRUE(ui->waitFor([&] { return column("scope_phase_id", parent) == db::SqlValue(QStringLiteral("beta")); }));
}

// The other side of the filter on finished phases: gamma is offered here because the task is in
// it, so its current phase stays visible and selected.
TEST_F(TaskDetailSheet, AFinishedPhaseOfTheTaskStillShowsSelected) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Shipped"), std::nullopt, QStringLiteral("gamma"));
    ASSERT_TRUE(openSheet(id));
    ASSERT_NE(item("task-phase-gamma"), nullptr);
    EXPECT_EQ(prop("task-phase-gamma", "selected"), "true");
}

// The sheet stays open when its task disappears: the sentence replaces the contents and the title
// is kept. Text is left half typed on purpose, so that closing the sheet with an edit for a
// missing task is also shown to raise no error toast.
TEST_F(TaskDetailSheet, ATaskDeletedBySyncWhileOpenLeavesAClearSentence) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Going away"));
    ASSERT_TRUE(openSheet(id));
    QQuickItem *field = item("task-detail-notes-input");
    field->forceActiveFocus();
    QQmlProperty::write(field, "text", QStringLiteral("Half typed"));

    exec(*db, QStringLiteral("DELETE FROM tasks WHERE id = ?"), {id});
    ASSERT_TRUE(ui->waitFor([&] { return item("task-detail-gone") && item("task-detail-gone")->isVisible(); }));
    EXPECT_EQ(prop("task-detail-gone", "text"), "That task is no longer here.");
    EXPECT_FALSE(item("task-reminder-summary")->isVisible());
    EXPECT_EQ(prop("sheet-title", "text"), "Going away") << "the title as it was at opening";
    ui->click("sheet-close");
    ASSERT_TRUE(ui->waitFor([&] { return item("task-detail-sheet") == nullptr; }));
    EXPECT_TRUE(toasts->errors.isEmpty());
}

TEST_F(TaskDetailSheet, AnEmptyTitleOpensAsUntitled) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Soon empty"));
    exec(*db, QStringLiteral("UPDATE tasks SET title = '' WHERE id = ?"), {id});
    // Opened once the page holds the emptied title (a slow machine delivers it later).
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().taskById(id)->title().isEmpty(); }));
    ASSERT_TRUE(openSheet(id));
    EXPECT_EQ(prop("sheet-title", "text"), "Untitled");
}

// A tapped chip stands for the time it was shown with. Worked out again at 18:00:05, position 1
// would be tomorrow morning, and the reminder would land on 11 June at 9:00 instead of 10 June at
// 18:00.
TEST_F(TaskDetailSheet, APresetTappedJustAfterItsHourSetsTheTimeItShowed) {
    now = QDateTime(QDate(2026, 6, 10), QTime(17, 59, 50));
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Evening call"));
    ASSERT_TRUE(openSheet(id));
    ASSERT_EQ(prop("task-reminder-preset-1", "label"), "This evening");
    // 18:00 passes while the chips are on screen; a list worked out afresh has lost this one.
    now = QDateTime(QDate(2026, 6, 10), QTime(18, 0, 5));
    tap("task-reminder-preset-1");
    ASSERT_TRUE(ui->waitFor([&] { return remindAtOf(id).has_value(); }));
    EXPECT_EQ(remindAtOf(id), QDateTime(QDate(2026, 6, 10), QTime(18, 0))) << "not tomorrow morning";
}

// The sheet's chips and file rows are kept across deliveries: a tag toggled, a phase renamed or a
// file added updates the lists in place instead of making every chip and row again.
TEST_F(TaskDetailSheet, ChipsAndFileRowsSurviveADelivery) {
    ASSERT_TRUE(load());
    const QString id = seedTask(QStringLiteral("Kept"), std::nullopt, QStringLiteral("alpha"));
    ASSERT_TRUE(ui->waitFor([&] { return pageTree->state().tags.size() == 3; }));
    const QString bug = pageTree->state().tags.first().id();
    exec(*db, QStringLiteral("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, created_at) "
                             "VALUES ('f1', ?, 'design.pdf', 'x/design.pdf', 2048, 0)"),
         {id});
    ASSERT_TRUE(openSheet(id));
    // One item from each list the sheet shows: tags, reminder presets, phases and files.
    const QStringList kept{"task-tag-choice-" + bug, "task-reminder-preset-0", "task-phase-alpha", "attachment-row-f1"};
    ASSERT_TRUE(ui->waitFor([&] {
        return std::all_of(kept.cbegin(), kept.cend(), [&](const QString &name) { return item(name) != nullptr; });
    }));
    TaskDetailState *detail = qvariant_cast<TaskDetailState *>(QQmlProperty::read(item("task-detail-sheet"), "detailState"));
    ASSERT_NE(detail, nullptr);
    // The testers watch the models through the deliveries below and abort the test if a model's
    // rows and change signals disagree.
    QAbstractItemModelTester tags(detail->tagChoiceModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester presets(detail->reminderPresetModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester groups(detail->phaseGroupModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_NE(detail->files(), nullptr);
    QAbstractItemModelTester files(detail->files()->attachmentModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // A QPointer turns null when its item is deleted, so a new item that happens to get the old
    // address cannot pass for the one kept.
    QList<QPointer<QQuickItem>> before;
    for (const QString &name : kept)
        before.append(item(name));

    tap("task-tag-choice-" + bug);
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-tag-choice-" + bug, "selected") == "true"; }));
    // Beta is renamed rather than alpha, so the check is that a change to one phase leaves its
    // neighbour's chip in place. Likewise the second file must not cause the first file's row to
    // be rebuilt.
    exec(*db, QStringLiteral("UPDATE scope_phases SET name = 'Beta two' WHERE id = 'beta'"));
    exec(*db, QStringLiteral("INSERT INTO task_attachments (id, task_id, file_name, relative_path, size_bytes, created_at) "
                             "VALUES ('f2', ?, 'shot.png', 'x/shot.png', 4096, 1)"),
         {id});
    ASSERT_TRUE(ui->waitFor([&] { return item("attachment-row-f2") && item("task-phase-beta"); }));
    // The comparison waits until the toggle, the new file and the new name have all shown;
    // earlier, the items could match because nothing had been delivered yet.
    ASSERT_TRUE(ui->waitFor([&] { return prop("task-phase-beta", "label") == "Beta two"; }));
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(item(kept[i]), before[i].data()) << kept[i].toStdString() << " was made again";
}
