#pragma once

#include "core/providers/provider_container.h"
#include "core/models/keyed_list_model.h"
#include "features/repos/domain/github_repository.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tovrin {

// One patch line as the commit page draws it.
enum class PatchLineTone { context, addition, deletion, hunk };

class CommitPatchUsecases {
public:
    // Display columns a patch line may take; longer lines end in "…" so one minified line
    // cannot make the block tens of thousands of pixels wide.
    static constexpr int kMaxColumns = 1000;

    // "+++" and "---" are file headers and read as context.
    static PatchLineTone toneOf(QStringView line);
    // Tabs to the next multiple of 4 columns, cut at kMaxColumns; an empty line is one blank so
    // the row keeps its height.
    static QString displayText(QStringView line);
    // "Mar 4, 2026 3:07 PM".
    static QString dateText(const QDateTime &at);

    CommitPatchUsecases() = delete;
};

// The commit page of one (connection, sha): loaded from the bridge when the page opens and
// forgotten with it. Its list holds every row of the page below the header, flattened, so that
// only the rows on screen exist even for a patch of thousands of lines.
class CommitDetailState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString connectionId READ connectionId WRITE setConnectionId NOTIFY keyChanged)
    Q_PROPERTY(QString sha READ sha WRITE setSha NOTIFY keyChanged)
    Q_PROPERTY(QString title READ title NOTIFY keyChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString metaLine READ metaLine NOTIFY changed)
    Q_PROPERTY(QString filesText READ filesText NOTIFY changed)
    Q_PROPERTY(QString additionsText READ additionsText NOTIFY changed)
    Q_PROPERTY(QString deletionsText READ deletionsText NOTIFY changed)
    // Rows: kind ("header", "filesTitle", "noFiles", "fileHead", "line", "noPatch", "fileEnd"),
    // text, tone ("context", "addition", "deletion", "hunk"), fileName, previousName, status,
    // additionsText, deletionsText, columns (the widest line of the row's file).
    Q_PROPERTY(tovrin::KeyedListModel *rows READ rows CONSTANT)
public:
    using Loader = std::function<QCoro::Task<CommitDetail>(QString connectionId, QString sha)>;

    explicit CommitDetailState(QObject *parent = nullptr);
    ~CommitDetailState() override;

    QString connectionId() const { return m_connectionId; }
    void setConnectionId(const QString &id);
    QString sha() const { return m_sha; }
    void setSha(const QString &sha);
    QString title() const { return m_sha.size() > 7 ? m_sha.left(7) : m_sha; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QString message() const { return m_detail ? m_detail->message : QString(); }
    QString metaLine() const;
    QString filesText() const;
    QString additionsText() const;
    QString deletionsText() const;
    KeyedListModel *rows() { return &m_rows; }

    // Starts the first load (QML: done on completion, through the engine's repository service).
    void start(Loader loader);
    // Forgets the failed result and loads again.
    Q_INVOKABLE void retry();
    QCoro::Task<> load();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void keyChanged();
    void changed();

private:
    void setDetail(std::optional<CommitDetail> detail);

    Loader m_loader;
    QString m_connectionId;
    QString m_sha;
    bool m_loading = true;
    bool m_failed = false;
    int m_generation = 0;
    std::optional<CommitDetail> m_detail;
    KeyedListModel m_rows;
};

} // namespace tovrin
