/*
 * Runs the local data reset on the filled profile that the fixture sets up and checks what is gone
 * and what stays. The reset works in five ordered steps: tokens, attachments, view settings,
 * database rows, reminders. A failure in one of the first four stops it with an error naming what
 * is left, while a failure in the last is only logged. Since the tokens go before the rows that
 * name them, a stopped reset can be run again to the end.
 */
#include "local_data_fixture.h"

#include "core/db/sql_value.h"

#include <QStringList>

namespace tovrin::test {
namespace {

using LocalDataReset = LocalDataFixture;

// Every table of the file but the sync bookkeeping row, with its row count.
QMap<QString, qint64> rowCounts(db::AppDatabase &database) {
    // The result has one entry for each counted table, and a count that does not come back as an
    // integer is stored as -1, so it fails a comparison with 0 and is not mistaken for an empty
    // table.
    return await(database.read([](db::Connection &c) {
        QMap<QString, qint64> counts;
        for (const QString &table : db::AppDatabase::tableNames(c)) {
            if (table == QLatin1String("sync_state") || table.startsWith(QLatin1String("sqlite_")))
                continue;
            // Names come from the file's own catalogue, not from outside.
            counts.insert(table, db::integerFromSql(c.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table)))
                                     .value_or(-1));
        }
        return counts;
    }));
}

TEST_F(LocalDataReset, LeavesNothingOfTheUsersWorkAndTouchesNothingElse) {
    // The profile must hold data of all five kinds first, or the checks after the reset would pass
    // without anything having been removed.
    ASSERT_TRUE(tokensLeft() && attachmentsLeft() && viewSettingsLeft() && userRowsLeft() && remindersLeft());
    LogCapture log;

    await(service->clear());

    const QMap<QString, qint64> counts = rowCounts(*database);
    // The loop below passes on an empty map, so this lower bound makes sure the tables were really
    // listed.
    EXPECT_GE(counts.size(), 16);
    for (auto it = counts.begin(); it != counts.end(); ++it)
        EXPECT_EQ(it.value(), 0) << it.key().toStdString();
    // The bookkeeping row is kept but blanked: a count of 1 needs the row to exist and its owner,
    // cursor, sync time and claim all to be NULL.
    EXPECT_EQ(count("SELECT count(*) FROM sync_state WHERE id = 1 AND owner_id IS NULL AND cursor_updated_at IS NULL "
                    "AND cursor_id IS NULL AND last_synced_at IS NULL AND claimed_at IS NULL"),
              1);
    EXPECT_FALSE(tokensLeft());
    EXPECT_FALSE(attachmentsLeft());
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("data"))) << "only the attachments folder goes";
    EXPECT_TRUE(QDir(dir.filePath("exports")).isEmpty()) << "exported lists and zips go too";
    EXPECT_EQ(scheduler->pendingCount(), 0);
    QStringList keys = box->keys();
    keys.sort();
    // The comparison is exact, so a further key left in the box fails as surely as a missing one.
    // tovrin.tasks.viewX has to survive although view settings are removed.
    EXPECT_EQ(keys, (QStringList{"tovrin.scopes.viewer", "tovrin.tasks.viewX", "tovrin.theme.mode"}));
    EXPECT_TRUE(await(storage->read("auth.session")).has_value()) << "the session is sign-out's to end";
    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();

    // A second reset on an empty device is no failure.
    await(service->clear());
    EXPECT_FALSE(userRowsLeft());
}

TEST_F(LocalDataReset, AFailedStepStopsTheResetSaysWhatIsLeftAndTheNextResetFinishes) {
    struct Case {
        int step;
        const char *says;
    };
    const Case cases[] = {
        {1, "the repository access tokens could not be removed. Your projects, tasks, attachment files and view "
            "settings are all still here."},
        {2, "the attachment files could not be deleted. Your projects and tasks, and some attachment files, are "
            "still here."},
        {3, "the project view settings could not be removed. Your projects and tasks are still here."},
        {4, "the database could not be cleared. Your projects, tasks and unsynced changes are still here."},
        {5, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        // The case before ended with a completed reset, so its profile is empty. The first case
        // uses the profile made by the framework's own SetUp().
        if (c.step > 1) {
            // A fresh profile on the same device.
            TearDown();
            SetUp();
        }
        refuseStep(c.step, true);
        LogCapture log;
        // A case without a text is one where clear() must return normally although its step was
        // refused.
        if (c.says) {
            try {
                await(service->clear());
                ADD_FAILURE() << "the reset reported success";
            } catch (const LocalDataClearError &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("Could not clear the data on this device: ") + c.says + " Try again to finish.");
            }
            const QString stopped = QStringLiteral("Local data reset stopped at step %1: ").arg(c.step);
            // The stop must be logged exactly once and with the number of the refused step,
            // whatever else was logged.
            EXPECT_EQ(log.warnings.filter(stopped).size(), 1) << log.warnings.join('\n').toStdString();
        } else {
            await(service->clear());
            EXPECT_EQ(log.warnings, QStringList{"Could not cancel reminders after local-data reset: notification "
                                                "service gone"});
        }
        // The steps before the failed one are done; the failed one and those after it are not.
        const bool left[] = {tokensLeft(), attachmentsLeft(), viewSettingsLeft(), userRowsLeft(), remindersLeft()};
        // With step 3 refused, tokens and attachments are gone (1 and 2 are below 3) and view
        // settings, rows and reminders remain. With step 5 refused, only the reminders remain.
        for (int step = 1; step <= 5; ++step)
            EXPECT_EQ(left[step - 1], step >= c.step) << "data of step " << step;
        EXPECT_TRUE(box->containsKey("tovrin.tasks.viewX"));

        // The same profile is reset again once the step works, which shows that starting over
        // after a partial reset finishes the job, including steps that have nothing left to do.
        refuseStep(c.step, false);
        await(service->clear());
        EXPECT_FALSE(tokensLeft() || attachmentsLeft() || viewSettingsLeft() || userRowsLeft() || remindersLeft());
    }
}

TEST_F(LocalDataReset, WithoutLinkedRepositoriesOrAttachmentsTheOtherStepsStillRun) {
    // The tokens stay in the keyring while the rows naming them go, so the reset has no ids to
    // look up.
    sql("DELETE FROM repo_connections");
    QDir(attachmentsFolder()).removeRecursively();
    keyring->refuse = true; // no token to delete, so the keyring is never asked

    await(service->clear());

    EXPECT_FALSE(viewSettingsLeft() || userRowsLeft() || remindersLeft());
    EXPECT_TRUE(tokensLeft()) << "tokens of links the table no longer names stay";
}

} // namespace
} // namespace tovrin::test
