#pragma once

#include "core/providers/provider_container.h"
#include "core/utils/toasts.h"
#include "features/projects/project_write_block.h"
#include "features/scopes/domain/release_note.h"
#include "core/models/keyed_list_model.h"
#include "scopes_notifier.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

// The release notes page of one version: the body being written, the stored entries grouped by
// phase and kind, and drafting, saving, removing and exporting them. The body is taken from the
// version once, when the version first becomes known; after that it is the user's, so neither a
// draft nor a sync replaces what is being typed.
class ReleaseNotesScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY idsChanged)
    Q_PROPERTY(QString versionId READ versionId WRITE setVersionId NOTIFY idsChanged)
    Q_PROPERTY(bool versionKnown READ versionKnown NOTIFY versionChanged)
    Q_PROPERTY(QString title READ title NOTIFY versionChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY bodyChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY entriesChanged)
    Q_PROPERTY(bool drafting READ drafting NOTIFY draftingChanged)
    // The version, its phases and its entries (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY loadStateChanged)
    // Rows in page order: rowKind "phase" (label), "kind" (label) or "entry" (noteId, summary, taskKey).
    Q_PROPERTY(tovrin::KeyedListModel *rows READ rows CONSTANT)
public:
    explicit ReleaseNotesScreenModel(QObject *parent = nullptr);
    ~ReleaseNotesScreenModel() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    QString versionId() const { return m_versionId; }
    void setVersionId(const QString &versionId);
    bool versionKnown() const;
    QString title() const;
    QString body() const { return m_body; }
    void setBody(const QString &body);
    int entryCount() const { return int(m_entries.size()); }
    bool drafting() const { return m_drafting; }
    int loadState() const;
    // Reads what failed again.
    Q_INVOKABLE void retry();
    KeyedListModel *rows() { return &m_rows; }
    const QList<ReleaseNote> &entries() const { return m_entries; }

    // Reads the stored entries again; with `seedBody` a blank body becomes the entries' markdown.
    QCoro::Task<void> reload(bool seedBody);
    QCoro::Task<void> runDraft();
    QCoro::Task<void> runExport(std::optional<QRectF> origin);
    QCoro::Task<void> runSaveBody();
    QCoro::Task<void> runSaveEntry(QString noteId, QString text);
    QCoro::Task<void> runRemoveEntry(QString noteId);

    Q_INVOKABLE void draft();
    Q_INVOKABLE void exportMarkdown(QQuickItem *origin = nullptr);
    Q_INVOKABLE void saveBody();
    // Stores the entry's new wording unless it is blank or unchanged.
    Q_INVOKABLE void saveEntry(const QString &noteId, const QString &text);
    Q_INVOKABLE void removeEntry(const QString &noteId);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void idsChanged();
    void versionChanged();
    void bodyChanged();
    void entriesChanged();
    void draftingChanged();
    void loadStateChanged();
    // An entry's new wording was refused or not stored: its field shows the stored one again.
    void entryRefused(const QString &noteId);

private:
    void start();
    void onStateChanged();
    void watchNotes();
    void setEntries(QList<ReleaseNote> entries);
    std::optional<ProjectVersion> version() const;
    // The block's toast when the project is view-only (shown as an error toast), else nothing.
    bool refusedByBlock();
    std::shared_ptr<Toasts> toasts() const;
    template <class Work> void launch(const QString &what, Work work);

    QString m_projectId;
    QString m_versionId;
    bool m_complete = false;
    bool m_started = false;
    bool m_seeded = false;
    ProviderContainer *m_container = nullptr;
    std::shared_ptr<ScopesNotifier> m_notifier;
    std::shared_ptr<ProjectWriteBlock> m_writeBlock;
    QString m_body;
    std::optional<QString> m_loadedVersionId;
    QList<ReleaseNote> m_entries;
    RoadmapStream<ReleaseNote> m_notesStream;
    StreamsLoad m_notesLoad;
    bool m_drafting = false;
    KeyedListModel m_rows;
};

} // namespace tovrin
