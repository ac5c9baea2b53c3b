/*
 * Parses a release note body into blocks and publishes each as a keyed row of kind and HTML. A
 * change of either property rebuilds the rows before its signal goes out, so listeners find them
 * up to date.
 */
#include "release_markdown_blocks.h"

#include "features/scopes/domain/release_markdown.h"

namespace tovrin {

ReleaseMarkdownBlocks::ReleaseMarkdownBlocks(QObject *parent) : KeyedListModel({"kind", "html"}, parent) {}

void ReleaseMarkdownBlocks::setMarkdown(const QString &markdown) {
    if (markdown == m_markdown)
        return;
    m_markdown = markdown;
    rebuild();
    emit markdownChanged();
}

// The colour is written into the generated HTML, so a new one needs a full rebuild.
void ReleaseMarkdownBlocks::setCodeBackground(const QColor &color) {
    if (color == m_codeBackground)
        return;
    m_codeBackground = color;
    rebuild();
    emit codeBackgroundChanged();
}

void ReleaseMarkdownBlocks::rebuild() {
    const QString background = m_codeBackground.isValid() ? m_codeBackground.name(QColor::HexRgb) : QString();
    const QList<MarkdownBlock> blocks = ReleaseMarkdownUsecases::parse(m_markdown);
    QList<Row> rows;
    rows.reserve(blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i)
        rows.append({QString::number(i),
                     {enumName(blocks[i].kind), ReleaseMarkdownUsecases::toHtml(blocks[i].spans, background)}});
    setRows(rows);
}

} // namespace tovrin
