#pragma once

#include "core/models/keyed_list_model.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// The blocks of a release note body for ReleaseMarkdownView: per block its kind and the rich
// text our own code built from its escaped spans. Rows are keyed by position, so typing in one
// block re-renders only that block.
class ReleaseMarkdownBlocks : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString markdown READ markdown WRITE setMarkdown NOTIFY markdownChanged)
    Q_PROPERTY(QColor codeBackground READ codeBackground WRITE setCodeBackground NOTIFY codeBackgroundChanged)
public:
    explicit ReleaseMarkdownBlocks(QObject *parent = nullptr);

    QString markdown() const { return m_markdown; }
    void setMarkdown(const QString &markdown);
    QColor codeBackground() const { return m_codeBackground; }
    void setCodeBackground(const QColor &color);

signals:
    void markdownChanged();
    void codeBackgroundChanged();

private:
    void rebuild();

    QString m_markdown;
    QColor m_codeBackground;
};

} // namespace tovrin
