/*
 * Turns roadmap dates and counts into the texts and answers that the screens bind to. The rules
 * that depend on the present day share one clock reading, taken from the container's provider when
 * a container is installed and from the system clock otherwise, so replacing that provider moves
 * the overdue mark, the deadline label and the picker range together. Reading today also connects
 * the object to the day ticker, whose signal is passed on as todayChanged. Days are compared as
 * local calendar dates, without the time of day.
 */
#include "roadmap_format.h"

#include "core/providers/qml_container.h"
#include "core/utils/wall_clock_ticker.h"
#include "features/scopes/domain/scope_usecases.h"
#include "features/scopes/domain/version_usecases.h"
#include "scopes_notifier.h"

#include <QLocale>

namespace tovrin {

const Provider<RoadmapClock> roadmapClockProvider{
    QStringLiteral("roadmapClockProvider"), [](ProviderContainer &) {
        return std::make_shared<RoadmapClock>(RoadmapClock{[] { return QDateTime::currentDateTime(); }});
    }};

QDateTime RoadmapFormat::now() const {
    // The engine pointer turns null once the engine is destroyed, and the lookup is then skipped
    // in favour of the system clock.
    if (ProviderContainer *container = m_engine ? installedContainer(m_engine) : nullptr)
        return container->get(roadmapClockProvider)->now();
    return QDateTime::currentDateTime();
}

QDate RoadmapFormat::today() const {
    followTicker();
    return now().toLocalTime().date();
}

// The container is installed after the singleton may have been made, so the ticker is found at
// the first read.
void RoadmapFormat::followTicker() const {
    if (m_following)
        return;
    // The flag is set only after a container was found, so a read that came too early leaves the
    // next one to try again.
    if (ProviderContainer *container = m_engine ? installedContainer(m_engine) : nullptr) {
        m_following = true;
        // The property getter is const, while the forwarded signal needs a non-const receiver.
        auto *self = const_cast<RoadmapFormat *>(this);
        connect(container->get(wallClockTickerProvider).get(), &WallClockTicker::dayChanged, self,
                &RoadmapFormat::todayChanged);
    }
}

QString RoadmapFormat::mediumDate(const QDateTime &date) {
    if (!date.isValid())
        return {};
    // The locale is fixed, so the text does not follow the system language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
}

bool RoadmapFormat::isOverdue(const QDateTime &deadline, const QString &status) const {
    // A deadline of March 5, 09:00 is not overdue at 23:00 that day; it becomes so on March 6.
    return deadline.isValid() && status != QLatin1String("finished") &&
           deadline.toLocalTime().date() < now().toLocalTime().date();
}

QString RoadmapFormat::deadlineLabel(const QDateTime &deadline, const QString &status) const {
    if (!deadline.isValid())
        return {};
    return (isOverdue(deadline, status) ? QStringLiteral("Overdue ") : QStringLiteral("Due ")) + mediumDate(deadline);
}

QString RoadmapFormat::nextPhaseName(int phaseCount) { return ScopeUsecases::nextPhaseName(phaseCount); }

QString RoadmapFormat::finishSummary(int done, int total) {
    return ScopeUsecases::finishSummary(PhaseProgress{.done = done, .total = total});
}

QString RoadmapFormat::scopeSummary(int phaseCount, int done, int total) {
    if (phaseCount < 1)
        return QStringLiteral("No phases yet");
    // One phase with 2 of 5 tasks done gives "1 phase · 2/5 tasks done".
    return QString::number(phaseCount) + (phaseCount == 1 ? QStringLiteral(" phase") : QStringLiteral(" phases")) +
           QStringLiteral(" · ") + QString::number(done) + u'/' + QString::number(total) + QStringLiteral(" tasks done");
}

QVariantMap RoadmapFormat::deadlineRange() const {
    const QDate today = now().toLocalTime().date();
    // On any day of 2025 the range runs from January 1, 2024 to January 1, 2035.
    return {{QStringLiteral("first"), QDateTime(QDate(today.year() - 1, 1, 1), QTime(0, 0))},
            {QStringLiteral("last"), QDateTime(QDate(today.year() + 10, 1, 1), QTime(0, 0))},
            {QStringLiteral("today"), QDateTime(today, QTime(0, 0))}};
}

QVariantMap RoadmapFormat::phaseForFinishing(ScopesNotifier *notifier, const QString &phaseId) {
    if (!notifier)
        return {};
    const ScopesState &state = notifier->state();
    for (const ScopePhase &phase : state.phases) {
        if (phase.id() != phaseId)
            continue;
        const PhaseProgress progress = state.progressOf(phaseId);
        const std::optional<ProjectVersion> ships = state.versionOf(phase);
        return {{QStringLiteral("phaseId"), phase.id()},
                {QStringLiteral("name"), phase.name()},
                {QStringLiteral("done"), qint64(progress.done)},
                {QStringLiteral("total"), qint64(progress.total)},
                {QStringLiteral("shipsInVersionId"), ships ? ships->id() : QString()}};
    }
    return {};
}

} // namespace tovrin
