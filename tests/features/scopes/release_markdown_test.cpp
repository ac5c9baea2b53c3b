/*
 * Checks how release notes travel between stored entries, Markdown text and the screen. Hand-built
 * phases, entries and a version go through the export and the proposed body, and the results are
 * compared as exact text. Markdown is then parsed into blocks and spans, first against a table and
 * then, for the inline marks, against a slow reference scanner fed with random text. The last
 * tests follow the spans into HTML, into a list model that must change row by row, and into the
 * QML view.
 */
#include "features/scopes/domain/release_markdown.h"
#include "features/scopes/domain/release_note_usecases.h"
#include "features/scopes/presentation/release_markdown_blocks.h"
#include "support/qml_harness.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QQuickItem>
#include <QTextDocument>

#include "support/moments.h"

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

ScopePhase phaseNamed(const QString &id, const QString &name) {
    return ScopePhase({.id = id, .scopeId = QStringLiteral("s"), .name = name, .createdAt = at(0), .updatedAt = at(0)});
}

// The summary doubles as the entry's id, so entries that must stay distinct within one test need
// different summaries.
ReleaseNote entry(const QString &summary, ReleaseNoteKind kind, std::optional<QString> phaseId,
                  std::optional<QString> taskKey, qint64 sortOrder) {
    return ReleaseNote({.id = summary, .versionId = QStringLiteral("v"), .scopePhaseId = phaseId, .kind = kind,
                        .summary = summary, .taskKey = taskKey, .sortOrder = sortOrder, .createdAt = at(0),
                        .updatedAt = at(0)});
}

ProjectVersion versionOf(const QString &name, std::optional<qint64> build, std::optional<QString> notes,
                         std::optional<QDateTime> releasedAt) {
    return ProjectVersion({.id = QStringLiteral("v"), .projectId = QStringLiteral("p"), .name = name,
                           .buildNumber = build, .notes = notes, .releasedAt = releasedAt, .createdAt = at(0),
                           .updatedAt = at(0)});
}

// The fix comes first in the list and has the lower sort order, yet New is expected above Fixed:
// the order of kinds outranks the sort order. The version line joins name and build number with a
// plus, and the body loses its outer blank lines and indentation.
TEST(ReleaseNoteMarkdown, ExportOfAReleasedVersionWithBodyAndTwoKinds) {
    const QList<ScopePhase> phases{phaseNamed(QStringLiteral("p1"), QStringLiteral("Beta"))};
    const QList<ReleaseNote> notes{
        entry(QStringLiteral("Crash on start"), ReleaseNoteKind::fix, QStringLiteral("p1"), QStringLiteral("TVK-2-def"), 0),
        entry(QStringLiteral("Add export"), ReleaseNoteKind::feature, QStringLiteral("p1"), QStringLiteral("TVK-1-abc"), 1),
    };
    const ProjectVersion version = versionOf(QStringLiteral("1.4.0"), 12, QStringLiteral("\n  Big release.\n\n"),
                                             QDateTime(QDate(2027, 3, 5), QTime(10, 0)));

    EXPECT_EQ(ReleaseNoteUsecases::toMarkdown(notes, phases, version),
              QStringLiteral("## 1.4.0+12\n"
                             "\n"
                             "_Released 2027-03-05_\n"
                             "\n"
                             "Big release.\n"
                             "\n"
                             "### Beta\n"
                             "\n"
                             "**New**\n"
                             "\n"
                             "- Add export (TVK-1-abc)\n"
                             "\n"
                             "**Fixed**\n"
                             "\n"
                             "- Crash on start (TVK-2-def)\n"));
}

// Every optional part is missing here, so no plus sign, release line or body may leave a gap
// behind. A body of nothing but spaces, tabs and newlines counts as missing, and an empty entry
// list yields a sentence instead of headings.
TEST(ReleaseNoteMarkdown, ExportOfAnEmptyVersionLeavesABlankBodyOut) {
    EXPECT_EQ(ReleaseNoteUsecases::toMarkdown({}, {}, versionOf(QStringLiteral("2.0"), {}, QStringLiteral(" \n\t "), {})),
              QStringLiteral("## 2.0\n\nNothing recorded for this version yet.\n"));
}

// Entries without a phase and entries of a phase that is not listed each form their own
// "Other work" group after the listed phases; an entry without a task key has no brackets.
TEST(ReleaseNoteMarkdown, ExportPutsUnknownAndMissingPhasesUnderOtherWork) {
    const QList<ScopePhase> phases{phaseNamed(QStringLiteral("p1"), QStringLiteral("Beta"))};
    // The phase id "gone" matches no listed phase and the keyless entry has none at all. The two
    // are not merged although their headings read the same, because grouping goes by phase id and
    // not by heading text.
    const QList<ReleaseNote> notes{
        entry(QStringLiteral("Keyless fix"), ReleaseNoteKind::fix, std::nullopt, std::nullopt, 1),
        entry(QStringLiteral("Orphan feature"), ReleaseNoteKind::feature, QStringLiteral("gone"),
              QStringLiteral("TVK-4-bbb"), 0),
        entry(QStringLiteral("Tidy build"), ReleaseNoteKind::chore, QStringLiteral("p1"), QStringLiteral("TVK-3-aaa"), 0),
    };
    EXPECT_EQ(ReleaseNoteUsecases::toMarkdown(notes, phases, versionOf(QStringLiteral("0.9"), {}, {}, {})),
              QStringLiteral("## 0.9\n"
                             "\n### Beta\n"
                             "\n**Other**\n\n- Tidy build (TVK-3-aaa)\n"
                             "\n### Other work\n"
                             "\n**New**\n\n- Orphan feature (TVK-4-bbb)\n"
                             "\n### Other work\n"
                             "\n**Fixed**\n\n- Keyless fix\n"));
}

// Unlike the export, this body has no phase headings and no final newline: entries of both phases
// share one list per kind.
TEST(ReleaseNoteMarkdown, ProposedBodyMergesPhasesPerKindAndKeepsTheEditorsText) {
    const QList<ScopePhase> phases{phaseNamed(QStringLiteral("p1"), QStringLiteral("One")),
                                   phaseNamed(QStringLiteral("p2"), QStringLiteral("Two"))};
    // D has sort order 5 and C has 0, but D is expected first because its phase p1 is listed
    // before p2. Sort order therefore cannot lift an entry above one from an earlier phase.
    const QList<ReleaseNote> notes{
        entry(QStringLiteral("C"), ReleaseNoteKind::fix, QStringLiteral("p2"), QStringLiteral("K3"), 0),
        entry(QStringLiteral("B"), ReleaseNoteKind::feature, QStringLiteral("p2"), std::nullopt, 0),
        entry(QStringLiteral("D"), ReleaseNoteKind::fix, QStringLiteral("p1"), QStringLiteral("K4"), 5),
        entry(QStringLiteral("A"), ReleaseNoteKind::feature, QStringLiteral("p1"), QStringLiteral("K1"), 0),
    };
    const QString proposed = QStringLiteral("**New**\n\n- A (K1)\n- B\n\n**Fixed**\n\n- D (K4)\n- C (K3)");
    EXPECT_EQ(ReleaseNoteUsecases::editableBody(notes, phases), proposed);
    EXPECT_EQ(ReleaseNoteUsecases::editableBody({}, phases), QString());
    // A body of only whitespace is replaced by the proposal. Anything else comes back untouched,
    // including the outer spaces of " mine ", so opening the editor never rewrites text somebody
    // has typed.
    EXPECT_EQ(ReleaseNoteUsecases::editableBodySeed(QStringLiteral(" \n "), notes, phases), proposed);
    EXPECT_EQ(ReleaseNoteUsecases::editableBodySeed(QStringLiteral(" mine "), notes, phases), QStringLiteral(" mine "));
}

MarkdownSpan plain(const QString &text) { return {.text = text}; }
MarkdownSpan bold(const QString &text) { return {.text = text, .bold = true}; }
MarkdownSpan italic(const QString &text) { return {.text = text, .italic = true}; }
MarkdownSpan code(const QString &text) { return {.text = text, .code = true}; }

// Turns blocks into one line of text each, so a failed comparison prints readable kinds and spans.
// The check is as fine as MarkdownSpan::toString(): a difference it does not print would go
// unnoticed.
QStringList described(const QList<MarkdownBlock> &blocks) {
    QStringList out;
    for (const MarkdownBlock &block : blocks) {
        QStringList spans;
        for (const MarkdownSpan &span : block.spans)
            spans.append(span.toString());
        out.append(enumName(block.kind) + QStringLiteral(": ") + spans.join(QStringLiteral(" | ")));
    }
    return out;
}

TEST(ReleaseMarkdownParse, BlocksAndSpansFollowTheDialect) {
    using K = MarkdownBlockKind;
    struct Case {
        QString text;
        QList<MarkdownBlock> blocks;
    };
    // Seven hashes still give heading3, the lowest level, while a hash without a following space
    // stays text. "- " loses its trailing space and with it its claim to be a bullet. In
    // "__init__" the first underscore opens italic, the second is literal because a letter
    // follows, the third closes, and the last finds no partner, which leaves italic "_init" and a
    // plain "_". A backslash is ordinary text and does not escape the marker after it.
    // Neighbouring lines join with a space, but a line after a bullet starts a paragraph of its
    // own.
    const QList<Case> cases{
        {QStringLiteral("####### x"), {{K::heading3, {plain("x")}}}},
        {QStringLiteral("## Two  "), {{K::heading2, {plain("Two")}}}},
        {QStringLiteral("#x"), {{K::paragraph, {plain("#x")}}}},
        {QStringLiteral("#"), {{K::paragraph, {plain("#")}}}},
        {QStringLiteral("- "), {{K::paragraph, {plain("-")}}}},
        {QStringLiteral("  * item"), {{K::bullet, {plain("item")}}}},
        {QStringLiteral("+ plus"), {{K::bullet, {plain("plus")}}}},
        {QStringLiteral("a*b*c"), {{K::paragraph, {plain("a*b*c")}}}},
        {QStringLiteral("snake_case_name"), {{K::paragraph, {plain("snake_case_name")}}}},
        {QStringLiteral("__init__"), {{K::paragraph, {italic("_init"), plain("_")}}}},
        {QStringLiteral("**"), {{K::paragraph, {plain("**")}}}},
        {QStringLiteral("****"), {{K::paragraph, {}}}},
        {QStringLiteral("**bold** and _it_ and *it*"),
         {{K::paragraph, {bold("bold"), plain(" and "), italic("it"), plain(" and "), italic("it")}}}},
        {QStringLiteral("run `a *b* _c_ **d**` on"), {{K::paragraph, {plain("run "), code("a *b* _c_ **d**"), plain(" on")}}}},
        {QStringLiteral("a ` b"), {{K::paragraph, {plain("a ` b")}}}},
        {QStringLiteral("C:\\dir\\*x*"), {{K::paragraph, {plain("C:\\dir\\"), italic("x")}}}},
        // A run opened by one marker character closes at either.
        {QStringLiteral("*a_ b*"), {{K::paragraph, {italic("a"), plain(" b*")}}}},
        {QStringLiteral("one\r\ntwo\n\n# Head\n- item\nthree"),
         {{K::paragraph, {plain("one two")}},
          {K::heading1, {plain("Head")}},
          {K::bullet, {plain("item")}},
          {K::paragraph, {plain("three")}}}},
        {QStringLiteral(" \n\t\n"), {}},
    };
    for (const Case &c : cases) {
        // Names the input in the failure message, since the cases share one assertion.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(described(ReleaseMarkdownUsecases::parse(c.text)), described(c.blocks));
    }
    // The block's text form joins the span texts and drops their styles, so bold "a" and plain "b"
    // read as "ab".
    EXPECT_EQ(MarkdownBlock({K::heading1, {bold("a"), plain("b")}}).toString(), QStringLiteral("MarkdownBlock(heading1, \"ab\")"));
}

// The inline rules as worded, each "later" question answered by searching the rest of the text.
QList<MarkdownSpan> spansByTheRules(const QString &s) {
    // Word characters are ASCII letters and digits only. An accented letter or an underscore next
    // to a marker therefore does not stop it from opening or closing italic.
    const auto word = [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; };
    const qsizetype n = s.size();
    QList<MarkdownSpan> out;
    // Holds the styles now in force; its text field stays unused.
    MarkdownSpan flags;
    QString buffer;
    // Must run before a style flag changes, because the buffered text belongs to the styles that
    // applied while it was collected. An empty buffer gives no span, which is why "****" yields
    // none at all.
    const auto flush = [&] {
        if (!buffer.isEmpty())
            out.append({.text = buffer, .bold = flags.bold, .italic = flags.italic, .code = flags.code});
        buffer.clear();
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = s[i];
        // Inside code every other marker is literal, so this test has to come before the rest.
        // Bold and italic stay set meanwhile, and a code span inside bold carries both flags.
        if (flags.code) {
            if (c == u'`') {
                flush();
                flags.code = false;
            } else {
                buffer += c;
            }
            ++i;
            continue;
        }
        // Code opens only if another backtick follows, so it cannot stay open to the end of the
        // text. A lone backtick falls through and is kept as a character.
        if (c == u'`' && s.indexOf(u'`', i + 1) >= 0) {
            flush();
            flags.code = true;
            ++i;
            continue;
        }
        // A double asterisk is tested before the single one, or it would be taken for two italic
        // markers. If it can neither open nor close bold, its first asterisk is literal and the
        // second is judged again on the next pass.
        const bool pair = c == u'*' && i + 1 < n && s[i + 1] == u'*';
        // Closing needs no search, opening needs a later "**". That search reads the raw text,
        // code included: in "**a `**`" bold opens and then lasts to the end.
        if (pair && (flags.bold || s.indexOf(QStringLiteral("**"), i + 2) >= 0)) {
            flush();
            flags.bold = !flags.bold;
            i += 2;
            continue;
        }
        if (c == u'_' || (c == u'*' && !pair)) {
            // Closing is tried before opening and ignores which marker opened the run. The next
            // character must not be a word character, so the second underscore of "__init__" does
            // not close.
            if (flags.italic && (i + 1 == n || !word(s[i + 1]))) {
                flush();
                flags.italic = false;
                ++i;
                continue;
            }
            // An opener needs a later marker of its own kind that is not directly adjacent and has
            // no word character after it. For "*a*b" the candidate at index 2 is followed by "b",
            // so the first asterisk stays literal.
            bool closer = false;
            for (qsizetype p = s.indexOf(c, i + 1); p >= 0 && !closer; p = s.indexOf(c, p + 1))
                closer = p > i + 1 && (p + 1 == n || !word(s[p + 1]));
            // A word character before the marker forbids opening, which keeps "a*b*c" and
            // "snake_case_name" whole.
            if (!flags.italic && (i == 0 || !word(s[i - 1])) && closer) {
                flush();
                flags.italic = true;
                ++i;
                continue;
            }
        }
        buffer += c;
        ++i;
    }
    flush();
    return out;
}

TEST(ReleaseMarkdownParse, TheLinearScannerAgreesWithTheRulesAsWorded) {
    // The three markers fill six of the eleven places, so even short texts contain many of them.
    // The "é" is a letter outside ASCII and probes the limit of the word rule.
    const QString alphabet = QStringLiteral("**__``ab \\é");
    quint32 seed = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same texts on every run, so a failure
    // can be repeated. The callers shift the result because the low bits of such a generator
    // repeat after short periods.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 20'000; ++round) {
        QString text;
        // The top four bits give lengths from 0 to 15, so empty text is covered too.
        const int length = int(next() >> 28);
        for (int i = 0; i < length; ++i)
            text += alphabet[qsizetype((next() >> 16) % alphabet.size())];
        ASSERT_EQ(ReleaseMarkdownUsecases::spans(text), spansByTheRules(text)) << text.toStdString();
    }
}

TEST(ReleaseMarkdownParse, APathologicalRunOfAsterisksStaysLiteral) {
    // This makes 50,000 pairs and one single asterisk. The pairs alternate between opening and
    // closing, and their even number leaves bold closed when the last asterisk is read.
    const QString stars(100'001, u'*');
    const QList<MarkdownSpan> spans = ReleaseMarkdownUsecases::spans(stars);
    // Pairs open and close bold around nothing; the odd one out stays.
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].text, QStringLiteral("*"));
}

TEST(ReleaseMarkdownRender, MarkupInTheNoteIsEscapedAndOnlyOurTagsRemain) {
    const QString note = QStringLiteral("Look <img src=\"http://example.com/x.png\"> & <script>alert(1)</script> **now**");
    const QString html = ReleaseMarkdownUsecases::toHtml(ReleaseMarkdownUsecases::spans(note), QStringLiteral("#e7eaef"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    // Reading the HTML back as a document shows what a reader would see. A tag that had slipped
    // through would be interpreted and vanish from the plain text, while escaped markup comes back
    // character for character.
    QTextDocument document;
    document.setHtml(html);
    EXPECT_EQ(document.toPlainText(),
              QStringLiteral("Look <img src=\"http://example.com/x.png\"> & <script>alert(1)</script> now"));
}

TEST(ReleaseMarkdownRender, EditingOneBlockChangesOnlyItsRow) {
    ReleaseMarkdownBlocks blocks;
    // Watches the model from here on and aborts the test if a change breaks the contract of Qt's
    // item models, such as row signals that do not match the row count.
    QAbstractItemModelTester tester(&blocks, QAbstractItemModelTester::FailureReportingMode::Fatal);
    blocks.setCodeBackground(QColor(QStringLiteral("#e7eaef")));
    blocks.setMarkdown(QStringLiteral("# Title\n\nBody\n- one"));
    ASSERT_EQ(blocks.rowCount(), 3);
    // The spies start after the first text is in place, so they count just the edits below.
    QSignalSpy changed(&blocks, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&blocks, &QAbstractItemModel::rowsInserted);
    QSignalSpy resets(&blocks, &QAbstractItemModel::modelReset);

    blocks.setMarkdown(QStringLiteral("# Title\n\nBody **now**\n- one"));
    ASSERT_EQ(changed.count(), 1);
    // The first argument of dataChanged is the top left index; row 1 is the body between title and
    // bullet.
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_TRUE(blocks.data(blocks.index(1), Qt::UserRole + 1).toString().contains(QStringLiteral("<b>now</b>")));

    blocks.setMarkdown(QStringLiteral("# Title\n\nBody **now**\n- one\n- two"));
    EXPECT_EQ(inserted.count(), 1);
    blocks.setMarkdown(QString());
    EXPECT_EQ(blocks.rowCount(), 0);
    // Even clearing the text must go through row removal. A reset would make an attached view
    // rebuild all its items.
    EXPECT_EQ(resets.count(), 0);
}

TEST(ReleaseMarkdownRender, TheViewShowsHtmlLookingTextLiterallyAndAPlaceholderWhenEmpty) {
    QmlHarness harness;
    QObject *root = harness.load(
        QUrl(QStringLiteral("qrc:/Tovrin/Scopes/qml/ReleaseMarkdownView.qml")),
        {{QStringLiteral("markdown"),
          QStringLiteral("# Notes\n\nShown as text: <img src=\"https://example.com/a.png\"> and `<b>code</b>`\n"
                         "- first <script>x</script>")},
         {QStringLiteral("placeholder"), QStringLiteral("Nothing written yet.")},
         {QStringLiteral("width"), 600}},
        {640, 240});
    ASSERT_NE(root, nullptr);
    // Item names end in the block's row: 0 is the heading, 1 the paragraph, 2 the bullet. The wait
    // must succeed before the item is looked up, as the pointer is used without a further check.
    ASSERT_TRUE(harness.waitForItem(QStringLiteral("release-markdown-block-1")));
    QQuickItem *paragraph = harness.find(QStringLiteral("release-markdown-block-1"));
    QTextDocument document;
    // The text property holds HTML, so it is compared by the plain text it renders to, and the
    // tags in the note must still be readable there.
    document.setHtml(paragraph->property("text").toString());
    EXPECT_EQ(document.toPlainText(),
              QStringLiteral("Shown as text: <img src=\"https://example.com/a.png\"> and <b>code</b>"));
    QQuickItem *bullet = harness.find(QStringLiteral("release-markdown-bullet-2"));
    ASSERT_NE(bullet, nullptr);
    document.setHtml(bullet->property("text").toString());
    EXPECT_EQ(document.toPlainText(), QStringLiteral("first <script>x</script>"));
    EXPECT_FALSE(harness.find(QStringLiteral("release-markdown-placeholder"))->isVisible());
    harness.settle();
    harness.saveScreenshot(QStringLiteral("release-markdown-view-light"));
    // Text and theme change on the live view, so the second picture also covers an update after
    // loading.
    root->setProperty("markdown", QStringLiteral("## Fixed\n\n**Bold**, _italic_ and `code` inline.\n\n### Other\n- one\n- two"));
    harness.setDarkTheme(true);
    harness.settle();
    harness.saveScreenshot(QStringLiteral("release-markdown-view-dark"));

    // Whitespace parses to no blocks, so the placeholder has to appear although the text is not
    // empty. The check polls because the view may need a moment to update.
    root->setProperty("markdown", QStringLiteral("  \n "));
    EXPECT_TRUE(harness.waitFor([&] { return harness.find(QStringLiteral("release-markdown-placeholder"))->isVisible(); }));
}

} // namespace
} // namespace tovrin::test
