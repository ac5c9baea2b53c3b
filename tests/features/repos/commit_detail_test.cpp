#include "repos_screen_fixture.h"

#include "features/repos/presentation/commit_detail_state.h"
#include "support/patience.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tovrin::test {
namespace {

// The first character alone does not decide the tone: "+++ b/file.txt" and "--- a/file.txt" are
// context, yet "++x" is an addition and "--" a deletion.
TEST(CommitPatchLines, ToneOfEachLine) {
    const struct {
        const char *line;
        PatchLineTone tone;
    } cases[] = {
        {"+added", PatchLineTone::addition},   {"-removed", PatchLineTone::deletion},
        {"+++ b/file.txt", PatchLineTone::context}, {"--- a/file.txt", PatchLineTone::context},
        {"@@ -1,2 +1,3 @@", PatchLineTone::hunk},  {" unchanged", PatchLineTone::context},
        {"", PatchLineTone::context},          {"++x", PatchLineTone::addition},
        {"--", PatchLineTone::deletion},       {"\\ No newline at end of file", PatchLineTone::context},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommitPatchUsecases::toneOf(QString::fromUtf8(c.line)), c.tone) << c.line;
}

TEST(CommitPatchLines, DisplayTextKeepsRowsReadable) {
    EXPECT_EQ(CommitPatchUsecases::displayText(u""), QStringLiteral(" ")) << "an empty line keeps its height";
    EXPECT_EQ(CommitPatchUsecases::displayText(u"+\tx"), QStringLiteral("+   x"));
    EXPECT_EQ(CommitPatchUsecases::displayText(u"ab\r"), QStringLiteral("ab"));
    // Markup must come back unchanged, neither escaped nor stripped.
    EXPECT_EQ(CommitPatchUsecases::displayText(u"<b>x</b>"), QStringLiteral("<b>x</b>"));
    const QString longLine(50'000, u'x');
    const QString shown = CommitPatchUsecases::displayText(longLine);
    // The extra character is the ellipsis: 50,000 columns are cut to kMaxColumns and U+2026 is
    // appended.
    EXPECT_EQ(shown.size(), CommitPatchUsecases::kMaxColumns + 1);
    EXPECT_EQ(shown.back(), QChar(0x2026));
    EXPECT_EQ(CommitPatchUsecases::dateText(QDateTime(QDate(2026, 3, 4), QTime(15, 7))), QStringLiteral("Mar 4, 2026 3:07 PM"));
}

// Builds commits as JSON and loads them into page states for the tests below.
class CommitDetailTest : public ReposScreenFixture {
protected:
    // The counts are fixed at 2 additions and 1 deletion whatever the patch holds. An absent patch
    // or previous name leaves its key out altogether instead of writing null.
    static QJsonObject file(const QString &name, const QString &status, std::optional<QString> patch,
                            std::optional<QString> previous = std::nullopt) {
        QJsonObject f{{QStringLiteral("filename"), name}, {QStringLiteral("status"), status},
                      {QStringLiteral("additions"), 2}, {QStringLiteral("deletions"), 1}};
        if (patch)
            f.insert(QStringLiteral("patch"), *patch);
        if (previous)
            f.insert(QStringLiteral("previous_filename"), *previous);
        return f;
    }
    // Adds the commit to main of octo/app and returns the sha, which page() needs to load it.
    QString commitWith(QJsonArray files, const QString &message = QStringLiteral("fixes TOV-1")) {
        return bridge().addCommit(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("main"),
                                  StandInBridge::Commit{{}, message, QStringLiteral("Ada"),
                                                        QDateTime(QDate(2026, 3, 4), QTime(15, 7)), std::move(files)});
    }
    // Sets the connection and sha before start(), which then loads through the fixture's service.
    // The loader captures the fixture, so the state must not outlive it. A timeout is recorded
    // with EXPECT because ASSERT cannot be used in a function that returns a value; the caller
    // still gets the state.
    std::unique_ptr<CommitDetailState> page(const QString &connectionId, const QString &sha) {
        auto state = std::make_unique<CommitDetailState>();
        state->setConnectionId(connectionId);
        state->setSha(sha);
        state->start([this](QString c, QString s) { return service->commitDetail(c, s); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !state->loading(); }, kHangLimitMs));
        return state;
    }
    // Takes one value from each row, in row order. The role indexes straight into the row's
    // values, so it must exist in every row; here 0 is the row kind, 1 the text, 2 the tone and 4
    // the previous name.
    static QStringList column(const KeyedListModel &rows, int role) {
        QStringList values;
        for (const KeyedListModel::Row &r : rows.rows())
            values << r.values[role].toString();
        return values;
    }
};

TEST_F(CommitDetailTest, FilesPatchesAndTheSentencesWithoutAPatch) {
    const RepoConnection c = link();
    const QString sha = commitWith(
        {file(QStringLiteral("src/new.cpp"), QStringLiteral("renamed"),
              QStringLiteral("--- a/src/old.cpp\n+++ b/src/new.cpp\n@@ -1 +1,2 @@\n-old\n+new\n+<i>x</i>\n"),
              QStringLiteral("src/old.cpp")),
         file(QStringLiteral("gone.txt"), QStringLiteral("removed"), std::nullopt),
         file(QStringLiteral("logo.png"), QStringLiteral("modified"), std::nullopt)});
    auto state = page(c.id, sha);
    ASSERT_FALSE(state->failed());
    EXPECT_EQ(state->title(), sha.left(7));
    EXPECT_EQ(state->metaLine(), QStringLiteral("Ada · Mar 4, 2026 3:07 PM · ") + sha.left(7));
    EXPECT_EQ(state->filesText(), QStringLiteral("3 files"));

    const QStringList kinds = column(*state->rows(), 0);
    // The first file has seven line rows for six written lines: its patch ends in a newline, and
    // the empty piece after it becomes a row too. They take indexes 3 to 9, so the later files
    // start at 11 and 14.
    EXPECT_EQ(kinds, (QStringList{"header", "filesTitle", "fileHead", "line", "line", "line", "line", "line", "line", "line",
                                  "fileEnd", "fileHead", "noPatch", "fileEnd", "fileHead", "noPatch", "fileEnd"}));
    EXPECT_EQ(column(*state->rows(), 1)[1], QStringLiteral("Files changed (3)"));
    EXPECT_EQ(column(*state->rows(), 2).mid(3, 7),
              (QStringList{"context", "context", "hunk", "deletion", "addition", "addition", "context"}))
        << "file headers read as context";
    // Index 8 is the sixth patch line, whose tags must reach the row as plain text.
    EXPECT_EQ(column(*state->rows(), 1)[8], QStringLiteral("+<i>x</i>"));
    EXPECT_EQ(column(*state->rows(), 4)[2], QStringLiteral("src/old.cpp")) << "the previous name";
    // Neither file has a patch, so the status picks the sentence: "removed" gives this one,
    // "modified" the one about binary or large changes.
    EXPECT_EQ(column(*state->rows(), 1)[12], QStringLiteral("File removed. GitHub did not provide a text patch."));
    EXPECT_EQ(column(*state->rows(), 1)[15], QStringLiteral("Binary or large change — no text patch available."));
}

TEST_F(CommitDetailTest, OneFileNoFilesAndFailures) {
    const RepoConnection c = link();
    auto one = page(c.id, commitWith({file(QStringLiteral("a.txt"), QStringLiteral("added"), QStringLiteral("+a"))}));
    EXPECT_EQ(one->filesText(), QStringLiteral("1 file"));
    // The totals come from the reply's counts, not from the patch, which adds just one line.
    EXPECT_EQ(one->additionsText(), QStringLiteral("+2"));
    // The sign is U+2212, the typographic minus, not the ASCII hyphen.
    EXPECT_EQ(one->deletionsText(), QStringLiteral("\u22121"));

    // The bridge generates a file when a commit has none; an empty list comes through the raw reply.
    const QString sha = commitWith({file(QStringLiteral("x"), QStringLiteral("modified"), std::nullopt)});
    // The override replaces the whole reply, so it has to carry the sha and message itself. It has
    // no author or date, and the page must still load.
    server().failWithBody(StandInBridge::kCommitRoute,
                          QJsonDocument(QJsonObject{{"sha", sha}, {"commit", QJsonObject{{"message", "empty"}}},
                                                    {"files", QJsonArray{}}})
                              .toJson());
    auto none = page(c.id, sha);
    EXPECT_EQ(none->filesText(), QStringLiteral("0 files"));
    EXPECT_EQ(column(*none->rows(), 0), (QStringList{"header", "filesTitle", "noFiles"}));

    // Any failure shows the failure state; "Try again" loads anew.
    server().failWithStatus(StandInBridge::kCommitRoute, 500);
    auto failing = page(c.id, sha);
    EXPECT_TRUE(failing->failed());
    // A failed load leaves no rows at all, not even the header.
    EXPECT_EQ(failing->rows()->count(), 0);
    // The failure has to be cleared before retry(), or the second load would meet the same 500.
    server().clearFailure(StandInBridge::kCommitRoute);
    failing->retry();
    // Waiting for both flags means a load that has ended in failure again does not count as
    // success.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failing->loading() && !failing->failed(); }, kHangLimitMs));

    // An unlinked repository's commit: the same failure state.
    await(service->disconnect(c.id));
    // The commit route works again by now and the sha is still the one added earlier, so the
    // failure comes from the removed connection. The disconnect is awaited first so that the load
    // cannot overtake it.
    EXPECT_TRUE(page(c.id, sha)->failed());
}

} // namespace
} // namespace tovrin::test
