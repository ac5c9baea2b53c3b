#pragma once

#include "core/providers/provider_container.h"
#include "features/projects/project_write_block.h"
#include "features/scopes/domain/project_version.h"
#include "core/models/keyed_list_model.h"
#include "scopes_notifier.h"

#include <QDateTime>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace tovrin {

// The versions page of one project: its versions newest first with what each card says, whether
// the user may add versions, and the add, edit and delete flows through the roadmap state holder.
class VersionsScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY projectIdChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY canWriteChanged)
    // The page's reads (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY loadStateChanged)
    // Rows: versionId, displayName, subtitle, tone ("success", "warning", "muted"), overdue, released.
    Q_PROPERTY(tovrin::KeyedListModel *versions READ versions CONSTANT)
public:
    explicit VersionsScreenModel(QObject *parent = nullptr);
    ~VersionsScreenModel() override;

    QString projectId() const { return m_projectId; }
    void setProjectId(const QString &projectId);
    bool canWrite() const { return !m_writeBlock || !m_writeBlock->blocked(); }
    KeyedListModel *versions() { return &m_versions; }
    int loadState() const { return m_notifier ? m_notifier->versionsLoadState() : LoadState::Loading; }
    // Reads the versions again.
    Q_INVOKABLE void retry();

    // "Released and published · 2 phases", "Planned · 1 phase", …
    static QString subtitleOf(const ProjectVersion &version, qint64 phaseCount, const QDateTime &now);
    // The sentences of the delete confirmation.
    static QString deleteMessageOf(const VersionUsage &usage);
    // None for empty text; an invalid build number (not a whole number of at least 1) is reported
    // through `valid`.
    static std::optional<qint64> parseBuildNumber(const QString &text, bool *valid);

    // Whether the build number text may be stored (empty, or a whole number of at least 1).
    Q_INVOKABLE bool isBuildNumberText(const QString &text) const;
    // "Tue, Mar 5"; empty for an invalid date.
    Q_INVOKABLE QString mediumDate(const QDateTime &date) const;
    // The version as a map for its editor ({id, name, displayName, buildNumber, targetDate,
    // released}); the editor later saves against this copy. Empty for an unknown id.
    Q_INVOKABLE QVariantMap openEditor(const QString &versionId);
    // Adds a version; a refusal is shown as an error toast.
    Q_INVOKABLE void addVersion(const QString &name, const QString &buildNumber);
    // Saves the editor's fields over the copy openEditor gave. done(closed): true when the sheet
    // may close, false when it stays (a bad build number, a refusal; each with its toast).
    Q_INVOKABLE void saveVersion(const QString &versionId, const QString &buildNumber, const QString &name,
                                 const QDateTime &targetDate, const QJSValue &done);
    Q_INVOKABLE QString deleteTitle(const QString &versionId) const;
    Q_INVOKABLE QString deleteMessage(const QString &versionId) const;
    Q_INVOKABLE void deleteVersion(const QString &versionId);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void projectIdChanged();
    void canWriteChanged();
    void loadStateChanged();

private:
    void start();
    void refresh();
    void showError(const QString &message);

    QString m_projectId;
    bool m_complete = false;
    ProviderContainer *m_container = nullptr;
    QPointer<ScopesNotifier> m_notifier;
    std::shared_ptr<ProjectWriteBlock> m_writeBlock;
    std::shared_ptr<ScopesNotifier> m_notifierHold;
    KeyedListModel m_versions;
    // The versions as their editors opened them.
    QHash<QString, ProjectVersion> m_opened;
};

} // namespace tovrin
