/*
 * Backs the versions page: it turns the roadmap state of one project into list rows and carries
 * out the page's add, edit and delete requests. Nothing is read until QML has finished building
 * the object and a project id is set; start() then fetches the shared state holder and write
 * block, connects their signals and fills the list. From then on state changes and the day change
 * both run refresh(), which rebuilds the rows from the current state. Edits are asynchronous: a
 * returned text is a refusal and becomes a toast, while an exception goes to the log. An editor
 * has to be opened before it is saved, because saving works on the copy taken at opening.
 */
#include "versions_screen_model.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/toasts.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/projects/project_providers.h"
#include "features/scopes/domain/version_usecases.h"

#include <QLocale>
#include <QQmlEngine>

#include <algorithm>
#include <exception>
#include <functional>

namespace tovrin {

namespace {

// The order is a contract with refresh(), which lists each row's values by position: a role added
// or moved here needs the same change there.
const QList<QByteArray> kRoles{"versionId", "displayName", "subtitle", "tone", "overdue", "released"};

// Released is tested first, so a version that shipped after its target date shows as a success and
// not as a warning.
QString toneOf(const ProjectVersion &version, const QDateTime &now) {
    if (version.isReleased())
        return QStringLiteral("success");
    return version.isOverdue(now) ? QStringLiteral("warning") : QStringLiteral("muted");
}

// Counts through state.versionOf(), so the state decides which version a phase ships in; a phase
// for which it finds none is not counted.
qint64 phasesShippingIn(const ScopesState &state, const QString &versionId) {
    qint64 count = 0;
    for (const ScopePhase &phase : state.phases) {
        const std::optional<ProjectVersion> ships = state.versionOf(phase);
        if (ships && ships->id() == versionId)
            ++count;
    }
    return count;
}

} // namespace

VersionsScreenModel::VersionsScreenModel(QObject *parent) : QObject(parent), m_versions(kRoles) {}

VersionsScreenModel::~VersionsScreenModel() = default;

void VersionsScreenModel::setProjectId(const QString &projectId) {
    if (projectId == m_projectId)
        return;
    m_projectId = projectId;
    emit projectIdChanged();
    start();
}

// QML calls this once the initial property bindings are set. A project id assigned during creation
// therefore stops at the m_complete check in start(), and this call does the real start.
void VersionsScreenModel::componentComplete() {
    m_complete = true;
    start();
}

// Called from both setProjectId() and componentComplete(), in whichever order they come. The guard
// lets it pass only when both conditions hold, and the m_notifier check keeps the signals from
// being connected twice.
void VersionsScreenModel::start() {
    if (!m_complete || m_projectId.isEmpty() || m_notifier)
        return;
    m_container = installedContainer(qmlEngine(this));
    if (!m_container)
        return;
    // Both objects are fetched before m_notifier is set. If either throws, m_notifier stays null,
    // the other methods treat the page as not started, and a later start() may try again.
    try {
        m_notifierHold = m_container->get(scopesNotifierProvider, m_projectId);
        m_writeBlock = m_container->get(projectWriteBlockProvider, m_projectId);
    } catch (...) {
        AppLogger::warn(QStringLiteral("The versions page could not start: ") +
                        AppLogger::describe(std::current_exception()));
        return;
    }
    m_notifier = m_notifierHold.get();
    connect(m_notifier, &ScopesNotifier::stateChanged, this, &VersionsScreenModel::refresh);
    connect(m_notifier, &ScopesNotifier::stateChanged, this, &VersionsScreenModel::loadStateChanged);
    connect(m_writeBlock.get(), &ProjectWriteBlock::changed, this, &VersionsScreenModel::canWriteChanged);
    // "Overdue" turns at local midnight, also while the page stays open.
    connect(m_container->get(wallClockTickerProvider).get(), &WallClockTicker::dayChanged, this,
            &VersionsScreenModel::refresh);
    // Until now canWrite() answered true and loadState() answered Loading for want of their
    // sources, so bindings that already read them must be told to read again.
    emit canWriteChanged();
    emit loadStateChanged();
    refresh();
}

void VersionsScreenModel::retry() {
    if (m_notifier)
        m_notifier->retry();
}

void VersionsScreenModel::refresh() {
    if (!m_notifier)
        return;
    const ScopesState &state = m_notifier->state();
    // One time is taken for the whole pass, so the subtitle, tone and overdue flag of a row cannot
    // disagree when midnight falls between two calls.
    const QDateTime now = QDateTime::currentDateTime();
    QList<KeyedListModel::Row> rows;
    for (const ProjectVersion &version : VersionUsecases::newestFirst(state.versions)) {
        const qint64 phases = phasesShippingIn(state, version.id());
        // The version id is the row's key as well as its first value.
        rows.append({version.id(),
                     {version.id(), version.displayName(), subtitleOf(version, phases, now), toneOf(version, now),
                      !version.isReleased() && version.isOverdue(now), version.isReleased()}});
    }
    m_versions.setRows(rows);
}

QString VersionsScreenModel::subtitleOf(const ProjectVersion &version, qint64 phaseCount, const QDateTime &now) {
    QString lead;
    if (version.isReleased())
        lead = version.releaseUrl() ? QStringLiteral("Released and published · ") : QStringLiteral("Released · ");
    else if (version.isOverdue(now))
        lead = QStringLiteral("Target date passed · ");
    else
        lead = QStringLiteral("Planned · ");
    // Only exactly 1 takes the singular, so a planned version without phases reads "Planned · 0
    // phases".
    return lead + (phaseCount == 1 ? QStringLiteral("1 phase") : QString::number(phaseCount) + QStringLiteral(" phases"));
}

QString VersionsScreenModel::deleteMessageOf(const VersionUsage &usage) {
    QStringList parts;
    if (usage.released)
        parts.append(QStringLiteral("This version has already been released, and its release notes go with it."));
    // Phases and scopes are added together: 2 phases and 1 scope give "3 scopes and phases". With
    // a total of 1 the sum no longer tells which kind it was, hence "scope or phase".
    const qint64 n = usage.phases + usage.scopes;
    if (n > 0)
        parts.append(QStringLiteral("It is the version for ") + QString::number(n) + u' ' +
                     (n == 1 ? QStringLiteral("scope or phase") : QStringLiteral("scopes and phases")) +
                     QStringLiteral(", which will no longer ship in anything."));
    parts.append(QStringLiteral("The work itself is not touched."));
    return parts.join(u' ');
}

// An empty result has two meanings, no number given or a bad one, so callers must look at `valid`,
// which is written on every path and must not be null. " 42 " gives 42, blank text gives none with
// valid true, and "0" gives none with valid false.
std::optional<qint64> VersionsScreenModel::parseBuildNumber(const QString &text, bool *valid) {
    const QString trimmed = text.trimmed();
    *valid = true;
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    // Digits only: "+3" or "1e3" are not build numbers; a value past 64 bits fails `ok`.
    const bool digits = std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.isDigit(); });
    if (!ok || !digits || value < 1) {
        *valid = false;
        return std::nullopt;
    }
    return value;
}

bool VersionsScreenModel::isBuildNumberText(const QString &text) const {
    bool valid = false;
    parseBuildNumber(text, &valid);
    return valid;
}

// The locale is fixed, so the day and month names stay English like the page's other texts,
// whatever the system language is.
QString VersionsScreenModel::mediumDate(const QDateTime &date) const {
    if (!date.isValid())
        return {};
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("ddd, MMM d"));
}

QVariantMap VersionsScreenModel::openEditor(const QString &versionId) {
    if (!m_notifier)
        return {};
    const std::optional<ProjectVersion> version = m_notifier->state().versionById(versionId);
    if (!version)
        return {};
    // Opening the same version again replaces the earlier copy, so a save is based on the latest
    // opening.
    m_opened.insert(versionId, *version);
    return {{QStringLiteral("id"), version->id()},
            {QStringLiteral("name"), version->name()},
            {QStringLiteral("displayName"), version->displayName()},
            {QStringLiteral("buildNumber"),
             version->buildNumber() ? QString::number(*version->buildNumber()) : QString()},
            {QStringLiteral("targetDate"), version->targetDate() ? QVariant(*version->targetDate()) : QVariant()},
            {QStringLiteral("released"), version->isReleased()}};
}

void VersionsScreenModel::showError(const QString &message) {
    if (m_container)
        m_container->get(toastsProvider)->showErrorToast(message);
}

void VersionsScreenModel::addVersion(const QString &name, const QString &buildNumber) {
    bool valid = false;
    const std::optional<qint64> build = parseBuildNumber(buildNumber, &valid);
    if (!m_notifier || !valid || name.trimmed().isEmpty())
        return;
    // The lambda captures nothing on purpose: the closure is a temporary that is gone after this
    // statement, while parameters are copied into the coroutine and last across co_await. The
    // QPointer turns null if the page is destroyed meanwhile, and the toast is then skipped.
    [](QPointer<VersionsScreenModel> self, QPointer<ScopesNotifier> notifier, QString name,
       std::optional<qint64> build) -> QCoro::Task<void> {
        try {
            auto add = notifier->addVersion(name, build);
            const std::optional<QString> refusal = co_await add;
            if (refusal && self)
                self->showError(*refusal);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Adding a version failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(this, m_notifier, name, build);
}

void VersionsScreenModel::saveVersion(const QString &versionId, const QString &buildNumber, const QString &name,
                                      const QDateTime &targetDate, const QJSValue &done) {
    // Holds its own copy of the callback, so it can be answered after this method has returned; a
    // value that is not a function is ignored.
    auto answer = [done](bool closed) mutable {
        if (done.isCallable())
            done.call({QJSValue(closed)});
    };
    bool valid = false;
    const std::optional<qint64> build = parseBuildNumber(buildNumber, &valid);
    if (!valid) {
        if (m_container)
            m_container->get(toastsProvider)->showInfoToast(QStringLiteral("Build number must be a positive integer"));
        answer(false);
        return;
    }
    if (!m_notifier || !m_opened.contains(versionId))
        return;
    const ProjectVersion opened = m_opened.value(versionId);
    // An invalid date is how the editor says there is no target date.
    const std::optional<QDateTime> date = targetDate.isValid() ? std::optional(targetDate) : std::nullopt;
    // Saves against the copy from openEditor(), not against the current state, which may have
    // changed while the editor was open. If the page is gone when the answer arrives, neither the
    // toast nor the callback is run.
    [](QPointer<VersionsScreenModel> self, QPointer<ScopesNotifier> notifier, ProjectVersion opened,
       std::optional<qint64> build, QString name, std::optional<QDateTime> date,
       std::function<void(bool)> answer) -> QCoro::Task<void> {
        try {
            auto save = notifier->saveVersion(opened, build, name, date);
            const std::optional<QString> refusal = co_await save;
            if (!self)
                co_return;
            if (refusal)
                self->showError(*refusal);
            // No refusal text means the save went through, so the sheet is told to close; a
            // refusal keeps it open.
            answer(!refusal);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Saving a version failed: ") + AppLogger::describe(std::current_exception()));
            // The sheet stays open with what was typed, and says why.
            if (self) {
                self->showError(ScopesNotifier::kSaveFailed);
                answer(false);
            }
        }
    }(this, m_notifier, opened, build, name, date, answer);
}

QString VersionsScreenModel::deleteTitle(const QString &versionId) const {
    // The opened copy comes first, so the question names the version as its editor showed it even
    // if the state has changed since. An id found in neither place leaves the name empty.
    const std::optional<ProjectVersion> version =
        m_opened.contains(versionId) ? std::optional(m_opened.value(versionId))
        : m_notifier                 ? m_notifier->state().versionById(versionId)
                                     : std::nullopt;
    return QStringLiteral("Delete ") + (version ? version->displayName() : QString()) + u'?';
}

QString VersionsScreenModel::deleteMessage(const QString &versionId) const {
    return deleteMessageOf(m_notifier ? m_notifier->versionUsage(versionId) : VersionUsage{});
}

void VersionsScreenModel::deleteVersion(const QString &versionId) {
    if (!m_notifier)
        return;
    // The refusal is shown here, on the page that asked.
    [](QPointer<VersionsScreenModel> self, QPointer<ScopesNotifier> notifier, QString id) -> QCoro::Task<void> {
        try {
            auto remove = notifier->deleteVersion(id);
            const std::optional<QString> refusal = co_await remove;
            if (refusal && self)
                self->showError(*refusal);
        } catch (...) {
            AppLogger::warn(QStringLiteral("Deleting a version failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(this, m_notifier, versionId);
}

} // namespace tovrin
