/*
 * Turns release note text into blocks of styled spans, and such spans into HTML. parse goes line
 * by line, picks the block kind from the start of each line and hands the remaining text to spans,
 * which finds bold, italic and code. spans first builds a LaterMarkers, so at an opening marker it
 * can tell whether a possible partner follows without scanning ahead. toHtml works on finished
 * spans only.
 */
#include "features/scopes/domain/release_markdown.h"

#include <QStringView>

namespace tovrin {

namespace {

const QChar kBacktick = u'`';
const QChar kStar = u'*';
const QChar kUnderscore = u'_';

// Only ASCII letters and digits: an underscore or a letter of another script ends a word.
bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Facts about the rest of the text that the inline rules ask at every position. Each question
// ("is there a later backtick", "a later pair of asterisks", "a later closer") only depends on
// the last such place in the whole text, so one pass answers them all in constant time.
struct LaterMarkers {
    qsizetype lastBacktick = -1;
    qsizetype lastStarPair = -1;
    // The last asterisk or underscore that no word character follows.
    qsizetype lastStarCloser = -1;
    qsizetype lastUnderscoreCloser = -1;

    explicit LaterMarkers(QStringView s) {
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = s[i];
            const bool endsWord = i + 1 == n || !isWordChar(s[i + 1]);
            if (c == kBacktick)
                lastBacktick = i;
            else if (c == kStar) {
                if (i + 1 < n && s[i + 1] == kStar)
                    lastStarPair = i;
                if (endsWord)
                    lastStarCloser = i;
            } else if (c == kUnderscore && endsWord)
                lastUnderscoreCloser = i;
        }
    }

    bool closerAfter(QChar marker, qsizetype i) const {
        // At least one character must lie between opener and closer: in "_a_" the opener is at 0
        // and the closer at 2, which is more than 1, while "__" has its last closer at 1 and stays
        // text.
        return (marker == kStar ? lastStarCloser : lastUnderscoreCloser) > i + 1;
    }
};

} // namespace

QString MarkdownSpan::toString() const {
    return QStringLiteral("MarkdownSpan(") + text + QStringLiteral(", bold: ") + flag(bold) +
           QStringLiteral(", italic: ") + flag(italic) + QStringLiteral(", code: ") + flag(code) + u')';
}

QString MarkdownBlock::text() const {
    QString out;
    for (const MarkdownSpan &span : spans)
        out += span.text;
    return out;
}

QString MarkdownBlock::toString() const {
    return QStringLiteral("MarkdownBlock(") + enumName(kind) + QStringLiteral(", \"") + text() + QStringLiteral("\")");
}

QList<MarkdownSpan> ReleaseMarkdownUsecases::spans(const QString &text) {
    const QStringView s(text);
    const qsizetype n = s.size();
    const LaterMarkers later(s);
    QList<MarkdownSpan> out;
    bool bold = false;
    bool italic = false;
    bool code = false;
    // Every marker that is consumed ends the pending run first, so the pending characters are
    // always the text from runStart up to the current position.
    qsizetype runStart = 0;
    qsizetype i = 0;
    // Ends the run with the flags as they stand, so a caller flips its flag only after this call.
    // An empty run adds no span, which is why "****" yields nothing.
    const auto consume = [&](qsizetype markerLength) {
        if (i > runStart)
            out.append({.text = s.mid(runStart, i - runStart).toString(), .bold = bold, .italic = italic, .code = code});
        i += markerLength;
        runStart = i;
    };

    while (i < n) {
        const QChar c = s[i];
        if (code) {
            if (c == kBacktick) {
                consume(1);
                code = false;
            } else {
                ++i;
            }
            continue;
        }
        // A backtick opens code only when another one follows, and the next one closes it whatever
        // stands between, so code is never left open at the end of the text.
        if (c == kBacktick && later.lastBacktick > i) {
            consume(1);
            code = true;
            continue;
        }
        const bool starPair = c == kStar && i + 1 < n && s[i + 1] == kStar;
        // The closing pair may not share an asterisk with the opening one, hence i + 2: "****"
        // opens at 0 and closes at 2, but "***" has its last pair at 1 and stays text.
        if (starPair && (bold || later.lastStarPair >= i + 2)) {
            consume(2);
            bold = !bold;
            continue;
        }
        const bool italicMarker = c == kUnderscore || (c == kStar && !starPair);
        if (italicMarker) {
            // The word test keeps underscores inside names: in "_snake_case_" the one at 6 is
            // followed by a letter and stays text, and the one at 11 closes.
            if (italic && (i + 1 == n || !isWordChar(s[i + 1]))) {
                consume(1);
                italic = false;
                continue;
            }
            if (!italic && (i == 0 || !isWordChar(s[i - 1])) && later.closerAfter(c, i)) {
                consume(1);
                italic = true;
                continue;
            }
        }
        ++i;
    }
    // Emits the text after the last marker; without it "a **b** c" would lose " c".
    consume(0);
    return out;
}

QList<MarkdownBlock> ReleaseMarkdownUsecases::parse(const QString &text) {
    QList<MarkdownBlock> blocks;
    QString pending;
    bool hasPending = false;
    const auto closeParagraph = [&] {
        if (!hasPending)
            return;
        blocks.append({.kind = MarkdownBlockKind::paragraph, .spans = spans(pending)});
        pending.clear();
        hasPending = false;
    };

    for (const QStringView rawLine : QStringView(text).tokenize(u'\n')) {
        // Trimming also drops indentation and the carriage return of a CRLF line end, so an
        // indented "- a" is an ordinary bullet.
        const QStringView line = rawLine.trimmed();
        if (line.isEmpty()) {
            closeParagraph();
            continue;
        }
        qsizetype hashes = 0;
        while (hashes < line.size() && line[hashes] == u'#')
            ++hashes;
        // More than three hashes also give heading3, while "#tag" has no space and is paragraph
        // text. As the line is trimmed, a space after the hashes means that text follows.
        if (hashes >= 1 && line.size() > hashes && line[hashes] == u' ') {
            closeParagraph();
            const MarkdownBlockKind kind = hashes == 1   ? MarkdownBlockKind::heading1
                                           : hashes == 2 ? MarkdownBlockKind::heading2
                                                         : MarkdownBlockKind::heading3;
            blocks.append({.kind = kind, .spans = spans(line.mid(hashes + 1).trimmed().toString())});
            continue;
        }
        // Decided before inline parsing, so spans never sees the asterisk of "* a"; "**bold**"
        // lacks the space and goes on to the paragraph.
        if (line.size() >= 3 && (line.startsWith(u"- ") || line.startsWith(u"* ") || line.startsWith(u"+ "))) {
            closeParagraph();
            blocks.append({.kind = MarkdownBlockKind::bullet, .spans = spans(line.mid(2).trimmed().toString())});
            continue;
        }
        // The lines of a paragraph are joined before spans runs, so emphasis may cross a line end:
        // "**a" followed by "b**" gives one bold "a b".
        if (hasPending)
            pending += u' ';
        pending += line;
        hasPending = true;
    }
    closeParagraph();
    return blocks;
}

QString ReleaseMarkdownUsecases::toHtml(const QList<MarkdownSpan> &spans, const QString &codeBackground) {
    // Spaces of the note are kept as typed; a newline cannot occur inside a block.
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    html.reserve(html.size() + spans.size() * 48);
    const QString codeOpen = QStringLiteral("<span style=\"font-family:monospace,Menlo,Courier;background-color:") +
                             codeBackground.toHtmlEscaped() + QStringLiteral("\">");
    // Each span opens and closes its own tags, code innermost, so overlapping emphasis still
    // nests: "**a _b** c_" arrives as a bold, a bold italic and an italic span.
    for (const MarkdownSpan &span : spans) {
        QString piece = span.text.toHtmlEscaped();
        if (span.code)
            piece = codeOpen + piece + QStringLiteral("</span>");
        if (span.italic)
            piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
        if (span.bold)
            piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
        html += piece;
    }
    html += QStringLiteral("</span>");
    return html;
}

} // namespace tovrin
