/*
 * Checks the plain-text export of a project's tasks: which tasks are selected, what the file is
 * called and what the text says. The ProjectExport fixture builds a small project once per test,
 * and its build() runs selection and then the text builder, as a caller would. Two tests compare
 * the result with stored golden files, while the others look at single lines for empty, single and
 * looping selections. A deliberate change to the wording or layout means updating the golden files
 * too.
 */
#include "features/tasks/domain/task_export_usecases.h"

#include "task_fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using test::task;

// Replaces the notes even when none are passed, so a task keeps its earlier notes only if they are
// handed in again. Ids, parents and phases stay as test::task set them.
Task keyed(Task t, qint64 number, const QString &suffix, const QString &title, std::optional<QString> notes = std::nullopt) {
    Task::Fields f = t.fields();
    f.number = number;
    f.keySuffix = suffix;
    f.title = title;
    f.notes = std::move(notes);
    return Task(std::move(f));
}

// A small project: two scopes, a removed phase, nesting across phases, notes with blank lines.
class ProjectExport : public ::testing::Test {
protected:
    // The members below are built in the order they are declared, and later ones use earlier ones:
    // phases needs the three ids, b needs a, and c needs b. Moving a line up past something it
    // uses would read an unfinished member.
    const QString alpha = QStringLiteral("ph-alpha");
    const QString beta = QStringLiteral("ph-beta");
    const QString gamma = QStringLiteral("ph-gamma");
    QList<PhaseRef> phases{{alpha, QStringLiteral("Alpha"), QStringLiteral("Launch")},
                           {beta, QStringLiteral("Beta"), QStringLiteral("Launch")},
                           {gamma, QStringLiteral("Gamma"), QStringLiteral("Later")}};
    // The notes have trailing spaces, a blank line and an indented line, so the golden file also
    // fixes how the export treats whitespace.
    Task a = keyed(task(QStringLiteral("a"), std::nullopt, 0, alpha, TaskStatus::done), 1, QStringLiteral("k3p"),
                   QStringLiteral("Set up CI"), QStringLiteral("Use the shared runner.   \n\n  Cache the deps.  "));
    Task b = keyed(task(QStringLiteral("b"), a, 0, alpha), 2, QStringLiteral("x7q"), QStringLiteral("Write the pipeline"));
    Task c = keyed(task(QStringLiteral("c"), b, 0, alpha), 3, QStringLiteral("m2d"), QStringLiteral("Cache layers"));
    // Sits in Beta while its parent a is in Alpha, so an export of one phase meets a task whose
    // parent is outside the selection.
    Task d = keyed(task(QStringLiteral("d"), a, 1, beta), 4, QStringLiteral("pu5"), QStringLiteral("Ship the beta build"));
    Task e = keyed(task(QStringLiteral("e"), std::nullopt, 1), 5, QStringLiteral("04r"), QStringLiteral("Write the README"));
    Task f = keyed(task(QStringLiteral("f"), e, 0, beta), 6, QStringLiteral("zz9"), QStringLiteral("Screenshots"));
    // Names a phase id that is missing from phases, as happens after a phase is removed.
    Task g = keyed(task(QStringLiteral("g"), std::nullopt, 2, QStringLiteral("removed-phase")), 7, QStringLiteral("abc"),
                   QStringLiteral("Old idea"));
    QList<Task> all{a, b, c, d, e, f, g};
    // A fixed time keeps the exported text and the dated file names the same on every run.
    QDateTime now{QDate(2026, 3, 7), QTime(14, 5)};

    // The label is passed separately from the phase id, and the two are not checked against each
    // other, so a test must give a label that fits its phase.
    QString build(const std::optional<QString> &phaseId, const std::optional<QString> &label) {
        return TaskExportUsecases::build(all, now, label, phases, QStringLiteral("TVK"), QStringLiteral("My App"),
                                         TaskExportUsecases::selection(phaseId, all));
    }
};

QString golden(const char *name) {
    QFile file(QStringLiteral(TOVRIN_SOURCE_DIR "/tests/features/tasks/golden/") + QString::fromLatin1(name));
    // The placeholder text makes the comparison fail with a readable reason. The file is opened
    // without text mode, so its line endings are compared as they are stored.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing golden file>");
    return QString::fromUtf8(file.readAll());
}

TEST_F(ProjectExport, WholeProjectMatchesGoldenFileByteForByte) {
    EXPECT_EQ(build(std::nullopt, std::nullopt).toUtf8(), golden("project_export.txt").toUtf8());
}

TEST_F(ProjectExport, OnePhaseMatchesGoldenFileByteForByte) {
    EXPECT_EQ(build(beta, QStringLiteral("Launch • Beta")).toUtf8(), golden("phase_export.txt").toUtf8());
}

TEST_F(ProjectExport, SelectionAndFileNames) {
    // Selection goes by a task's own phase: d and f are in Beta, and their parents a and e are not
    // pulled in.
    EXPECT_EQ(test::idsOf(TaskExportUsecases::selection(beta, all)), (QStringList{QStringLiteral("d"), QStringLiteral("f")}));
    EXPECT_EQ(TaskExportUsecases::selection(std::nullopt, all).size(), all.size());
    // The key is put in lower case, and in the next case the label's spaces and bullet shrink to a
    // single hyphen: "Launch • Beta" becomes launch-beta.
    EXPECT_EQ(TaskExportUsecases::fileName(now, std::nullopt, QStringLiteral("TVK")), QStringLiteral("tvk-tasks-2026-03-07.txt"));
    EXPECT_EQ(TaskExportUsecases::fileName(now, QStringLiteral("Launch • Beta"), QStringLiteral("TVK")),
              QStringLiteral("tvk-launch-beta-tasks-2026-03-07.txt"));
    // A key that arrived by sync never leads the name out of its folder.
    EXPECT_EQ(TaskExportUsecases::fileName(now, std::nullopt, QStringLiteral("../..")),
              QStringLiteral("project-tasks-2026-03-07.txt"));

    const ExportManifest manifest = ProjectFileExportUsecases::manifest(all, now, alpha, QStringLiteral("Launch • Alpha"),
                                                                        phases, QStringLiteral("TVK"), QStringLiteral("My App"));
    EXPECT_EQ(test::idsOf(manifest.selection), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(manifest.fileName, QStringLiteral("tvk-launch-alpha-tasks-2026-03-07.txt"));
    EXPECT_TRUE(manifest.text.contains(QStringLiteral("Showing: phase \"Launch • Alpha\"\n")));
}

TEST_F(ProjectExport, EmptyAndSingleSelections) {
    const QString empty = TaskExportUsecases::build(all, now, std::nullopt, phases, QStringLiteral("TVK"),
                                                    QStringLiteral("My App"), {});
    // Stops before the clock time, so its format is not fixed by this check.
    EXPECT_TRUE(empty.startsWith(QStringLiteral("My App (TVK)\n0 tasks · exported from Tovrin on Mar 7, 2026 at ")));
    EXPECT_TRUE(empty.contains(QStringLiteral("like TVK-42. Tasks")));
    EXPECT_TRUE(empty.endsWith(QStringLiteral("TASKS\n\nNothing matched the current filters.\n")));

    const QString one = TaskExportUsecases::build(all, now, std::nullopt, phases, QStringLiteral("TVK"),
                                                  QStringLiteral("My App"), {e});
    EXPECT_TRUE(one.contains(QStringLiteral("\n1 task · exported from Tovrin on ")));
    // The sample key in the text comes from the selection, TVK-5-04r for e, although the first
    // task of the whole list is TVK-1-k3p. With nothing selected it falls back to TVK-42, as
    // checked above.
    EXPECT_TRUE(one.contains(QStringLiteral("like TVK-5-04r. Tasks")));
}

// A path that loops (damaged by sync) must not hang the export.
TEST_F(ProjectExport, LoopingParentsEnd) {
    // Each task names the other as its parent, so following parents from x gives y, then x again,
    // and never reaches a root. No phases are passed, so the text is expected to have the "No
    // phase" heading.
    Task::Fields fx = task(QStringLiteral("x")).fields();
    fx.parentId = QStringLiteral("y");
    Task::Fields fy = task(QStringLiteral("y")).fields();
    fy.parentId = QStringLiteral("x");
    const QList<Task> loop{Task(fx), Task(fy)};
    const QString text = TaskExportUsecases::build(loop, now, std::nullopt, {}, QStringLiteral("TVK"), QStringLiteral("P"), loop);
    EXPECT_TRUE(text.contains(QStringLiteral("[ No phase ]")));
}

} // namespace
} // namespace tovrin
