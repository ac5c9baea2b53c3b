#pragma once

#include "core/enums/enum_names.h"

#include <QList>
#include <QString>

namespace tovrin {

enum class MarkdownBlockKind { heading1, heading2, heading3, bullet, paragraph };

template <> struct EnumNames<MarkdownBlockKind> {
    static constexpr std::string_view typeName = "MarkdownBlockKind";
    static constexpr std::array<std::string_view, 5> names{"heading1", "heading2", "heading3", "bullet", "paragraph"};
};

// A run of inline text with its emphasis.
struct MarkdownSpan {
    QString text{};
    bool bold = false;
    bool italic = false;
    bool code = false;

    // "MarkdownSpan(text, bold: true, italic: false, code: false)", for logs.
    QString toString() const;
    bool operator==(const MarkdownSpan &) const = default;
};

// One block of a release note body, its spans in text order.
struct MarkdownBlock {
    MarkdownBlockKind kind = MarkdownBlockKind::paragraph;
    QList<MarkdownSpan> spans{};

    // The spans' texts joined.
    QString text() const;
    // "MarkdownBlock(heading1, "text")", for logs.
    QString toString() const;
    bool operator==(const MarkdownBlock &) const = default;
};

// The small markdown dialect of release notes: headings, bullets and paragraphs with bold,
// italic and code spans. No escapes, links, images or HTML. Every text parses; a marker without
// its partner is plain text. Both scans are linear in the text's length, so a body of any size
// (synced bodies have no length limit) cannot stall the screen.
class ReleaseMarkdownUsecases {
public:
    static QList<MarkdownBlock> parse(const QString &text);
    static QList<MarkdownSpan> spans(const QString &text);

    // The spans as rich text for a Text item: every character of the note is escaped, so the
    // only tags are the ones built here. Code spans get `codeBackground` (a CSS colour).
    static QString toHtml(const QList<MarkdownSpan> &spans, const QString &codeBackground);

    ReleaseMarkdownUsecases() = delete;
};

} // namespace tovrin
