/*
 * Holds the week and day the planner shows and turns the stored blocks into the two row models the
 * view reads. Blocks and projects arrive through separate streams, each with its own failure
 * state. A new list of blocks, a change of week or day and the turn of a minute end in rebuild(),
 * which expands the blocks over the shown week, refills both models and emits stateChanged.
 * Adding, editing and deleting go to the planner service; m_blocks is replaced only when the block
 * stream delivers a list.
 */
#include "features/planner/presentation/planner_notifier.h"

#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/widgets/load_state.h"
#include "features/planner/domain/planner_rules.h"
#include "features/planner/planner_providers.h"
#include "features/planner/presentation/block_editor.h"
#include "features/projects/project_providers.h"

#include <QColor>
#include <QJSEngine>
#include <QPointer>

namespace tovrin {

namespace {

// Indexed by days since Monday, 0 to 6. Two letters occur twice, so a day is told apart by its
// position or date and not by its letter.
const char *const kLetters[] = {"M", "T", "W", "T", "F", "S", "S"};

} // namespace

// The clock, week and selected day are set before the streams are watched, since rebuild() reads
// all three. The closing rebuild() fills the strip with seven days while m_blocks is still empty;
// the status stays "loading" until the stream delivers. The field names given to the two models
// fix the order in which rebuild() must list each row's values.
PlannerNotifier::PlannerNotifier(std::shared_ptr<PlannerService> planner, std::shared_ptr<ProjectService> projects,
                                 std::shared_ptr<ReminderSyncNotifier> reminders, Clock clock, QObject *parent)
    : QObject(parent), m_planner(std::move(planner)), m_projectService(std::move(projects)),
      m_reminders(std::move(reminders)), m_clock(clock ? std::move(clock) : Clock(&QDateTime::currentDateTime)),
      m_days({"date", "letter", "dayNumber", "selected", "isToday", "planned"}),
      m_dayOccurrences({"blockId", "label", "timeText", "projectKey", "projectColor", "past", "date"}) {
    const QDate today = m_clock().date();
    m_weekStart = PlannerUsecases::mondayOf(today);
    m_selectedDay = today;
    watchBlocks();
    watchProjects();
    rebuild();
}

// The editor's choices. The blocks carry their projects' names themselves, so a failed read of
// the projects leaves the plan shown and only the editor says so.
void PlannerNotifier::watchProjects() {
    m_projectStream = m_projectService->watchAll();
    m_projectStream->onValue(this, [this](const QList<Project> &projects) {
        m_projects = projects;
        m_projectsRead = true;
        // Also after "Try again", which clears the failure before the projects arrive: the
        // block editor's choices follow them.
        m_projectsFailed = false;
        emit stateChanged();
    });
    // The last list read stays in m_projects, so projects() can still return it while
    // projectsLoad() reports the failure.
    connect(m_projectStream.get(), &db::QueryStreamBase::failed, this, [this] {
        m_projectsFailed = true;
        emit stateChanged();
    });
}

// Called by the constructor and again by retry(), where the new stream takes the place of the
// failed one in m_blockStream.
void PlannerNotifier::watchBlocks() {
    m_blockStream = m_planner->watchAll();
    m_blockStream->onValue(this, [this](const QList<TimeBlock> &blocks) {
        m_blocks = blocks;
        // An empty list is a successful read with its own status, so the view can tell "no blocks
        // at all" from "not read yet".
        m_status = blocks.isEmpty() ? QStringLiteral("empty") : QStringLiteral("ready");
        m_error.reset();
        rebuild();
    });
    // The day shows the failure with Try again; the database's own text goes to the log only.
    connect(m_blockStream.get(), &db::QueryStreamBase::failed, this, [this] {
        m_status = QStringLiteral("error");
        emit stateChanged();
    });
}

// Failure is tested first: a stream that delivered once and failed later reports Failed, although
// m_projectsRead is still true.
int PlannerNotifier::projectsLoad() const {
    return m_projectsFailed ? LoadState::Failed : m_projectsRead ? LoadState::Ready : LoadState::Loading;
}

// The two streams recover independently: a failed projects read is started again even when the
// blocks are fine, and the other way round.
void PlannerNotifier::retry() {
    if (m_projectsFailed) {
        m_projectsFailed = false;
        // Without this a list read before the failure would make projectsLoad() answer Ready while
        // the new read is still under way.
        m_projectsRead = false;
        watchProjects();
        emit stateChanged();
    }
    if (m_status != QStringLiteral("error"))
        return;
    // Set before watchBlocks(), so that "loading" cannot overwrite the status the new stream
    // brings.
    m_status = QStringLiteral("loading");
    m_error.reset();
    emit stateChanged();
    watchBlocks();
}

// The QML engine calls this to obtain the singleton. The object comes from the provider container,
// so QML and C++ code using the provider work on the same state.
PlannerNotifier *PlannerNotifier::create(QQmlEngine *engine, QJSEngine *) {
    return singletonFromContainer(engine, plannerNotifierProvider);
}

// Sets both dates before one rebuild(), so the view does not see a selected day outside the shown
// week. For Wednesday the 14th the week starts on Monday the 12th and the 14th is selected.
// Validity is not checked here; showWeekOf() does that for dates coming from QML.
void PlannerNotifier::showDate(const QDate &date) {
    m_weekStart = PlannerUsecases::mondayOf(date);
    m_selectedDay = date;
    rebuild();
}

// Selects the Monday of that week, not the date passed in. Paging by a week therefore lands on a
// Monday too, while today() goes through showDate() and selects the day itself.
void PlannerNotifier::showWeekOf(const QDate &date) {
    if (date.isValid())
        showDate(PlannerUsecases::mondayOf(date));
}

void PlannerNotifier::nextWeek() { showWeekOf(m_weekStart.addDays(7)); }
void PlannerNotifier::previousWeek() { showWeekOf(m_weekStart.addDays(-7)); }
void PlannerNotifier::today() { showDate(m_clock().date()); }

// Leaves m_weekStart alone: a date outside the shown week would mark no day in the strip and list
// no occurrences.
void PlannerNotifier::selectDay(const QDate &date) {
    if (!date.isValid())
        return;
    m_selectedDay = date;
    rebuild();
}

void PlannerNotifier::clearError() {
    if (!m_error)
        return;
    m_error.reset();
    emit stateChanged();
}

void PlannerNotifier::setError(const QString &message) {
    m_error = message;
    emit stateChanged();
}

void PlannerNotifier::deleteBlock(const QString &blockId) {
    // The lambda captures nothing on purpose: the closure is gone after this statement, while its
    // parameters live in the coroutine's frame until the job ends. The QPointer tells whether the
    // notifier survived the wait, and the shared pointer keeps the service alive meanwhile.
    [](QPointer<PlannerNotifier> self, std::shared_ptr<PlannerService> planner, QString id) -> QCoro::Task<> {
        try {
            auto job = planner->remove(id);
            co_await job;
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("Planner: removing a block failed: ") + QString::fromUtf8(e.what()));
            if (self)
                self->setError(QStringLiteral("That block could not be removed."));
        }
    }(this, m_planner, blockId);
}

// A block is looked up among those already loaded. With an empty or unknown id the editor gets no
// block, and an invalid date falls back to the selected day.
BlockEditor *PlannerNotifier::openEditor(const QDate &date, const QString &blockId) {
    std::optional<TimeBlock> block;
    for (const TimeBlock &b : std::as_const(m_blocks))
        if (b.id() == blockId)
            block = b;
    auto *editor = new BlockEditor(this, date.isValid() ? date : m_selectedDay, block);
    // Stated explicitly so that the JavaScript engine, and not this notifier, is responsible for
    // deleting the editor.
    QJSEngine::setObjectOwnership(editor, QJSEngine::JavaScriptOwnership);
    return editor;
}

QCoro::Task<bool> PlannerNotifier::addBlock(QString projectId, QSet<int> weekdays, qint64 startMinute,
                                            qint64 endMinute, QDate startDate, std::optional<QDate> endDate) {
    QPointer<PlannerNotifier> self(this);
    auto create = m_planner->create(projectId, weekdays, startMinute, endMinute, startDate, endDate);
    const std::optional<TimeBlock> block = co_await create;
    // The notifier may be destroyed during the wait. The result is still reported, but no member
    // may be touched.
    if (!self)
        co_return bool(block);
    if (!block) {
        setError(QStringLiteral("That block could not be saved."));
        co_return false;
    }
    // After saving, the view moves to a day where the block can be seen. A one-time block has a
    // single day, which may lie in another week, so the week moves along.
    if (PlannerRules::isOneTime(*block)) {
        // Bit 0 is Monday and bit 6 Sunday. With Wednesday selected the tested bit is 1 << 2 = 4;
        // a block on Monday and Friday has mask 1 + 16 = 17, and 17 & 4 is 0, so the selection
        // moves to the first listed day of the shown week. If the selected day is among the
        // block's days it stays.
        showDate(block->startsOn().date());
    } else if (!(block->weekdayMask() & (qint64(1) << (m_selectedDay.dayOfWeek() - 1)))) {
        const QList<int> days = PlannerRules::weekdaysFromMask(block->weekdayMask());
        selectDay(m_weekStart.addDays(days.first() - 1));
    }
    co_return true;
}

// Each value is compared with the block as it was opened, not with the latest stored one, so a
// field the user left alone is not put into the changes. Dates are compared as the local start of
// their day.
QCoro::Task<bool> PlannerNotifier::editBlock(TimeBlock opened, QSet<int> weekdays, qint64 startMinute,
                                             qint64 endMinute, QDate startDate, std::optional<QDate> endDate) {
    QPointer<PlannerNotifier> self(this);
    const qint64 mask = PlannerRules::maskFromWeekdays(weekdays);
    const QDateTime startsOn = startDate.startOfDay();
    const std::optional<QDateTime> endsOn =
        endDate ? std::optional<QDateTime>(endDate->startOfDay()) : std::nullopt;
    BlockScheduleChanges changes;
    if (startMinute != opened.startMinute())
        changes.startMinute = startMinute;
    if (endMinute != opened.endMinute())
        changes.endMinute = endMinute;
    if (mask != opened.weekdayMask())
        changes.weekdayMask = mask;
    if (startsOn != opened.startsOn())
        changes.startsOn = startsOn;
    if (endsOn != opened.endsOn())
        changes.endsOn = endsOn;
    auto update = m_planner->editSchedule(opened.id(), changes);
    const bool done = co_await update;
    if (!self)
        co_return done;
    if (!done) {
        setError(QStringLiteral("That block could not be updated."));
        co_return false;
    }
    // Only a block that is one-time after the edit moves the view; for a repeating one the week
    // and selected day stay.
    if (PlannerRules::isOneTime(startsOn, endsOn))
        showDate(startDate);
    co_return true;
}

QString PlannerNotifier::monthLabel() const { return PlannerRules::monthLabel(m_weekStart); }

// Sums the whole shown week, not the selected day. Occurrences from 09:00 to 10:30 and 14:00 to
// 14:30 give 5400 / 60 + 1800 / 60 = 120.
int PlannerNotifier::plannedMinutes() const {
    qint64 minutes = 0;
    for (const BlockOccurrence &o : m_occurrences)
        minutes += o.start.secsTo(o.end) / 60;
    return int(minutes);
}

QString PlannerNotifier::subtitle() const { return PlannerRules::plannedText(plannedMinutes()); }

QString PlannerNotifier::emptyMessage() const {
    return m_blocks.isEmpty() ? QStringLiteral("Block time against a project and Tovrin will remind you when it starts.")
                              : QStringLiteral("This day is clear. Another day this week may not be.");
}

// Reads m_blocks, both dates and the clock, and changes none of them, so it can run at any time.
// When midnight passes, the "today" mark moves but the shown week and selected day stay.
void PlannerNotifier::rebuild() {
    const QDate sunday = m_weekStart.addDays(6);
    m_occurrences = PlannerUsecases::expand(m_blocks, m_weekStart, sunday);
    const QDate today = m_clock().date();
    const QDateTime now = m_clock();
    QList<KeyedListModel::Row> days;
    for (int i = 0; i < 7; ++i) {
        const QDate day = m_weekStart.addDays(i);
        // An occurrence belongs to the day it starts on; one running past midnight does not mark
        // the next day.
        const bool planned = std::any_of(m_occurrences.cbegin(), m_occurrences.cend(),
                                         [&](const BlockOccurrence &o) { return o.start.date() == day; });
        days.append({day.toString(Qt::ISODate),
                     {day, QString::fromLatin1(kLetters[i]), day.day(), day == m_selectedDay, day == today, planned}});
    }
    m_days.setRows(std::move(days));
    QList<KeyedListModel::Row> rows;
    for (const BlockOccurrence &o : std::as_const(m_occurrences)) {
        if (o.start.date() != m_selectedDay)
            continue;
        const TimeBlock &b = o.block;
        // The key joins block and start time, so a weekly block shown on another day is a
        // different row and not the old one changed. "past" needs the end to lie strictly before
        // now: a block ending at 10:00 is not past at exactly 10:00.
        rows.append({b.id() + u'@' + o.start.toString(Qt::ISODate),
                     {b.id(), PlannerRules::label(b),
                      PlannerRules::formatRange(b.startMinute(), b.endMinute()) + QStringLiteral("  ·  ") +
                          PlannerRules::lengthText(b.startMinute(), b.endMinute()),
                      b.projectKey(), QColor::fromRgba(b.projectColor()), o.end < now, o.start.date()}});
    }
    m_dayOccurrences.setRows(std::move(rows));
    emit stateChanged();
}

void PlannerNotifier::follow(WallClockTicker &ticker) {
    connect(&ticker, &WallClockTicker::minuteChanged, this, &PlannerNotifier::rebuild);
}

// No clock is passed, so the system time is used. The ticker is connected here and not in the
// constructor, which lets a notifier be built without one.
const Provider<PlannerNotifier> plannerNotifierProvider{
    QStringLiteral("plannerNotifierProvider"), [](ProviderContainer &c) {
        auto notifier = std::make_shared<PlannerNotifier>(c.get(plannerServiceProvider), c.get(projectServiceProvider),
                                                          c.get(reminderSyncProvider));
        notifier->follow(*c.get(wallClockTickerProvider));
        return notifier;
    }};

} // namespace tovrin
