#pragma once

#include "core/db/query_stream.h"
#include "core/providers/provider_container.h"
#include "features/scopes/domain/project_version.h"
#include "core/models/keyed_list_model.h"
#include "core/widgets/load_state.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tovrin {

class DashboardCardSource;
class DashboardWeekNotifier;
class FocusNotifier;
class ProjectsNotifier;

// What the home screen shows, derived from the projects list, the review of the current week,
// the focus timer and the versions of the active projects. Made by the screen and gone with it:
// the versions streams (one per active project) stop when Home is left, while the three notifiers
// it reads live on. It writes nothing.
class DashboardState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The week card.
    Q_PROPERTY(QString plannedText READ plannedText NOTIFY weekChanged)
    Q_PROPERTY(QString focusedText READ focusedText NOTIFY weekChanged)
    Q_PROPERTY(QString finishedText READ finishedText NOTIFY weekChanged)
    Q_PROPERTY(double planProgress READ planProgress NOTIFY weekChanged)
    Q_PROPERTY(QString planPercentText READ planPercentText NOTIFY weekChanged)
    Q_PROPERTY(QString ringCaption READ ringCaption NOTIFY weekChanged)
    Q_PROPERTY(QString ringAccessibleName READ ringAccessibleName NOTIFY weekChanged)
    // Rows: projectId, name, minutesLine, plannedFraction, trackedFraction, accessibleName.
    Q_PROPERTY(tovrin::KeyedListModel *chartRows READ chartRows CONSTANT)
    // The active projects card.
    Q_PROPERTY(QString activeHeader READ activeHeader NOTIFY projectsChanged)
    // Rows: projectId, name, projectColor, openText, healthText, donePercentText, doneFraction. A
    // text whose reads failed is empty, and so is donePercentText while the task counts are unread.
    Q_PROPERTY(tovrin::KeyedListModel *activeProjects READ activeProjects CONSTANT)
    // The release card.
    Q_PROPERTY(bool hasRelease READ hasRelease NOTIFY releaseChanged)
    Q_PROPERTY(bool released READ released NOTIFY releaseChanged)
    Q_PROPERTY(QString releaseTitle READ releaseTitle NOTIFY releaseChanged)
    Q_PROPERTY(QString releaseLine READ releaseLine NOTIFY releaseChanged)
    Q_PROPERTY(QString releaseProjectId READ releaseProjectId NOTIFY releaseChanged)
    // The focus shortcut card.
    Q_PROPERTY(bool focusRunning READ focusRunning NOTIFY focusChanged)
    Q_PROPERTY(QString focusTitle READ focusTitle NOTIFY focusChanged)
    Q_PROPERTY(QString focusLine READ focusLine NOTIFY focusChanged)
    // Each card's reads (LoadState values): the week card and the chart, the active projects, the
    // release card, the focus card. A card shows its figures or its empty text only when Ready.
    Q_PROPERTY(int weekLoad READ weekLoad NOTIFY loadChanged)
    Q_PROPERTY(int projectsLoad READ projectsLoad NOTIFY loadChanged)
    // The active projects card names what failed; its rows show once the list itself is read and
    // nothing more is loading, without what could not be read.
    Q_PROPERTY(QString projectsFailure READ projectsFailure NOTIFY loadChanged)
    Q_PROPERTY(bool activeRowsShown READ activeRowsShown NOTIFY loadChanged)
    Q_PROPERTY(int releaseLoad READ releaseLoad NOTIFY loadChanged)
    Q_PROPERTY(int focusLoad READ focusLoad NOTIFY loadChanged)
    // Cards that other features draw; empty while none is offered.
    Q_PROPERTY(QUrl repositoriesCard READ repositoriesCard NOTIFY cardsChanged)
    Q_PROPERTY(QUrl pendingApprovalsCard READ pendingApprovalsCard NOTIFY cardsChanged)

public:
    using VersionsStream = std::shared_ptr<db::QueryStream<QList<ProjectVersion>>>;

    struct Sources {
        std::shared_ptr<ProjectsNotifier> projects;
        std::shared_ptr<DashboardWeekNotifier> review;
        std::shared_ptr<FocusNotifier> focus;
        // The versions of one project, as a stream.
        std::function<VersionsStream(const QString &projectId)> versions;
        std::shared_ptr<DashboardCardSource> repositoriesCard;
        std::shared_ptr<DashboardCardSource> pendingApprovalsCard;
    };

    explicit DashboardState(QObject *parent = nullptr);
    ~DashboardState() override;

    // Follows the sources from now on (QML: done when created, from the engine's container).
    void start(Sources sources);
    static Sources sourcesFrom(ProviderContainer &container);

    QString plannedText() const { return m_plannedText; }
    QString focusedText() const { return m_focusedText; }
    QString finishedText() const { return m_finishedText; }
    double planProgress() const { return m_planProgress; }
    QString planPercentText() const;
    QString ringCaption() const;
    QString ringAccessibleName() const;
    KeyedListModel *chartRows() { return &m_chartRows; }
    QString activeHeader() const { return m_activeHeader; }
    KeyedListModel *activeProjects() { return &m_activeRows; }
    bool hasRelease() const { return m_release.has_value(); }
    bool released() const { return m_release && m_release->released; }
    QString releaseTitle() const { return m_release ? m_release->title : QString(); }
    QString releaseLine() const { return m_release ? m_release->line : QString(); }
    QString releaseProjectId() const { return m_release ? m_release->projectId : QString(); }
    bool focusRunning() const { return m_focusRunning; }
    QString focusTitle() const;
    QString focusLine() const { return m_focusLine; }
    QUrl repositoriesCard() const;
    QUrl pendingApprovalsCard() const;
    int weekLoad() const;
    int projectsLoad() const;
    QString projectsFailure() const;
    bool activeRowsShown() const;
    int releaseLoad() const;
    int focusLoad() const;

    // "Try again" of each card: reads its sources again.
    Q_INVOKABLE void retryWeek();
    Q_INVOKABLE void retryProjects();
    Q_INVOKABLE void retryRelease();
    Q_INVOKABLE void retryFocus();

    // The sources start as soon as QML creates the state, so their reads run on the database
    // thread while the rest of the screen is still being built.
    void classBegin() override;
    void componentComplete() override {}

signals:
    void weekChanged();
    void projectsChanged();
    void releaseChanged();
    void focusChanged();
    void cardsChanged();
    void loadChanged();

private:
    struct Release {
        QString title;
        QString line;
        QString projectId;
        bool released = false;
        bool operator==(const Release &) const = default;
    };

    void onReview();
    void onProjects();
    void onFocus();
    void followVersions(const QList<QString> &activeIds);
    void onVersions();

    Sources m_sources;
    QString m_plannedText;
    QString m_focusedText;
    QString m_finishedText;
    double m_planProgress = 0;
    QString m_activeHeader;
    QHash<QString, QString> m_names;
    QList<QString> m_activeIds;
    std::map<QString, VersionsStream> m_versions;
    StreamsLoad m_versionsLoad;
    std::optional<Release> m_release;
    bool m_focusRunning = false;
    QString m_focusLine;
    KeyedListModel m_chartRows;
    KeyedListModel m_activeRows;
};

// The review of the current week for the home screen, apart from the one the review screen moves
// between weeks. Kept for the run; the screen brings it to the current week when it opens.
extern const Provider<DashboardWeekNotifier> dashboardWeeklyReviewProvider;

} // namespace tovrin
