/*
 * Seeds one database and walks through the same path in six passes, one for each pair of theme and
 * width. A pass starts on the versions page, opens the editor sheet and its date picker, then the
 * create dialog, and goes on to the release notes of v2 and their preview, saving an image at each
 * stop. Each stop is left before the next click, and no step saves a change, so every pass starts
 * from the same rows.
 */
#include "release_screens_fixture.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// Screenshots of the versions and release notes pages in both themes at phone, tablet and desktop
// widths, for a person to look at; the test checks only that each page laid out.
class ReleaseScreensLookTest : public ReleaseScreensTest {
public:
    // Has to run before the first load(), which waits for the state to match the row counts.
    void seed() {
        // Hides the fixture's fixed clock on purpose of the dates below: they are relative to the
        // real day, so v1 stays released three days ago, v2 two days overdue and v3 forty days
        // ahead whenever the test runs.
        const QDateTime now = QDateTime::currentDateTime();
        ProjectVersion released({.id = "v1", .projectId = "p1", .name = "1.0", .releasedAt = now.addDays(-3),
                                 .releaseUrl = "https://example.com", .createdAt = at(100), .updatedAt = at(100)});
        ProjectVersion late({.id = "v2", .projectId = "p1", .name = "1.1", .buildNumber = 12,
                             .targetDate = now.addDays(-2), .createdAt = at(200), .updatedAt = at(200)});
        ProjectVersion planned({.id = "v3", .projectId = "p1", .name = "2.0 with a rather long version name",
                                .targetDate = now.addDays(40), .createdAt = at(300), .updatedAt = at(300)});
        for (const ProjectVersion &v : {released, late, planned})
            await(repository->saveVersion(v));
        // Makes v2 the default version of the scope. Phase a2 gets no entries, and n3 has neither
        // a task key nor a phase, so the page also has to lay out an entry without them.
        scope("s1", 0, QStringLiteral("v2"));
        phase("a1", "s1");
        phase("a2", "s1", 1);
        note("n1", "v2", QStringLiteral("TVK-1"), 0, QStringLiteral("a1"));
        note("n2", "v2", QStringLiteral("TVK-2"), 1, QStringLiteral("a1"));
        note("n3", "v2", std::nullopt, 2);
        exec(*database, QStringLiteral("UPDATE release_notes SET kind = 'fix', summary = 'Crash when a very long "
                                       "title wraps across several lines of the card' WHERE id = 'n2'"));
        // Uses a heading, bold text, inline code and a list, so the preview has one of each to
        // render. As the body is stored, the editor shows it and proposes nothing.
        exec(*database, QStringLiteral("UPDATE versions SET notes = '### Highlights\n\nThe **fastest** build yet, with "
                                       "`offline` sync.\n\n- Faster start\n- Smaller files' WHERE id = 'v2'"));
    }
};

TEST_F(ReleaseScreensLookTest, PagesAtThreeWidthsInBothThemes) {
    seed();
    for (const bool dark : {false, true}) {
        for (const int width : {400, 720, 1200}) {
            // Keeps the images of the six passes apart: the first pass ends its names in
            // "-400-light", the last in "-1200-dark".
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            ASSERT_NE(load(QStringLiteral("ProjectVersionsScreen.qml"), {}, {width, 820}, dark), nullptr);
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-card-v3")));
            ui->settle(150);
            ui->saveScreenshot(QStringLiteral("versions") + suffix);

            ASSERT_TRUE(ui->click(QStringLiteral("version-edit-v2")));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-editor-sheet")));
            ui->settle(400);
            ui->saveScreenshot(QStringLiteral("version-editor") + suffix);
            ASSERT_TRUE(ui->click(QStringLiteral("version-target-date")));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("version-date-picker")));
            ui->settle(150);
            ui->saveScreenshot(QStringLiteral("version-editor-date") + suffix);
            ASSERT_TRUE(ui->click(QStringLiteral("sheet-close")));
            // The sheet has to be gone before the next step, or it could still cover the button
            // that is clicked there.
            ASSERT_TRUE(ui->waitFor([&] { return item("version-editor-sheet") == nullptr; }));

            ASSERT_TRUE(ui->click(QStringLiteral("new-version")));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("new-version-add")));
            // Add is clicked with no name typed. The dialog has to stay open, since its cancel
            // button is clicked afterwards, and no version is created that would change the later
            // passes.
            ASSERT_TRUE(ui->click(QStringLiteral("new-version-add")));
            ui->settle(200);
            ui->saveScreenshot(QStringLiteral("version-create") + suffix);
            ASSERT_TRUE(ui->click(QStringLiteral("new-version-cancel")));
            ASSERT_TRUE(ui->waitFor([&] { return item("version-create-dialog") == nullptr; }));

            // Clicking the version's name leads to its release notes in the same window. The last
            // seeded entry is waited for, so the list is filled when the image is taken.
            ASSERT_TRUE(ui->click(QStringLiteral("version-name-v2")));
            ASSERT_TRUE(ui->waitFor([&] { return item("release-note-entry-n3") != nullptr; }));
            ui->settle(150);
            ui->saveScreenshot(QStringLiteral("release-notes") + suffix);
            clickAt(item("release-note-mode"), 0.75);
            ASSERT_TRUE(ui->waitFor([&] { return prop("release-note-preview", "visible").toBool(); }));
            ui->settle(150);
            ui->saveScreenshot(QStringLiteral("release-notes-preview") + suffix);
        }
    }
}

} // namespace
} // namespace tovrin::test
