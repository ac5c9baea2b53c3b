/*
 * Holds the form values of one planned block and saves them through the planner. An accepted
 * setter call changes its fields and emits changed(); texts, validation and canSubmit() are worked
 * out from the fields on each read, so no derived value can go stale. submit() turns the fields
 * into one add or edit call, follows a successful save with a reminder sync, and ends in
 * finished() or with the form open for another try. Planner and editor may disappear while a save
 * is running, so both are watched through QPointer.
 */
#include "features/planner/presentation/block_editor.h"

#include "core/utils/app_logger.h"
#include "features/focus/domain/planner_usecases.h"
#include "features/planner/domain/planner_rules.h"
#include "features/planner/presentation/planner_notifier.h"

#include <QLocale>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace tovrin {

namespace {

QString mediumDate(const QDate &date) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, "ddd, MMM d"); }

// Takes minutes since midnight: 810 gives 13:30. The % 24 is for an end at 1440, which would
// otherwise be hour 24, an invalid QTime; it shows as midnight.
QString clockText(int minute) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QTime(minute / 60 % 24, minute % 60), QLocale::ShortFormat);
}

} // namespace

BlockEditor::BlockEditor(PlannerNotifier *planner, const QDate &date, std::optional<TimeBlock> block, QObject *parent)
    : QObject(parent), m_planner(planner), m_block(std::move(block)), m_date(date) {
    if (m_block) {
        m_projectId = m_block->projectId();
        m_repeatsWeekly = !PlannerRules::isOneTime(*m_block);
        const QList<int> days = PlannerRules::weekdaysFromMask(m_block->weekdayMask());
        m_weekdays = QSet<int>(days.begin(), days.end());
        m_start = int(m_block->startMinute());
        m_end = int(m_block->endMinute());
        // The end date of a one-time block is not taken over as a repeat end, so switching such a
        // block to weekly starts with no end.
        if (m_repeatsWeekly && m_block->endsOn())
            m_repeatEnd = m_block->endsOn()->date();
    } else {
        m_weekdays = {date.dayOfWeek()};
    }
    followProjects();
    // Projects that could not be read when the sheet opened arrive after "Try again".
    if (m_planner)
        connect(m_planner, &PlannerNotifier::stateChanged, this, &BlockEditor::followProjects);
}

// Rebuilds the rows on every planner state change. The three values of a row must stay in the
// order of the role names given to m_projects: modelData, projectId, displayName.
void BlockEditor::followProjects() {
    QList<KeyedListModel::Row> rows;
    if (m_planner) {
        for (const Project &p : m_planner->projects()) {
            const QString text = p.name() + QStringLiteral(" · ") + p.key();
            rows.append({p.id(), {QVariantMap{{"id", p.id()}, {"text", text}}, p.id(), text}});
        }
    }
    m_projects.setRows(std::move(rows));
}

QString BlockEditor::title() const { return editing() ? QStringLiteral("Edit planned time") : QStringLiteral("Block out time"); }
QString BlockEditor::primaryText() const { return editing() ? QStringLiteral("Save changes") : QStringLiteral("Add block"); }


void BlockEditor::setProject(const QString &projectId) {
    // The project is fixed once a block exists; submit() passes none to editBlock.
    if (editing())
        return;
    m_projectId = projectId;
    emit changed();
}

void BlockEditor::setRepeatsWeekly(bool on) {
    m_repeatsWeekly = on;
    // Weekly with no day would fail validation at once, so the day of the chosen date is filled
    // in.
    if (on && m_weekdays.isEmpty())
        m_weekdays.insert(m_date.dayOfWeek());
    emit changed();
}

void BlockEditor::toggleWeekday(int weekday) {
    if (weekday < 1 || weekday > 7)
        return;
    // remove() returns false when the day was not in the set, which makes this a toggle. The last
    // day may be removed too; validation() then blocks saving.
    if (!m_weekdays.remove(weekday))
        m_weekdays.insert(weekday);
    emit changed();
}

void BlockEditor::setRepeatEnd(const QDate &date) {
    if (!date.isValid())
        return;
    m_repeatEnd = date;
    emit changed();
}

void BlockEditor::clearRepeatEnd() {
    m_repeatEnd.reset();
    emit changed();
}

void BlockEditor::setDate(const QDate &date) {
    if (!date.isValid())
        return;
    m_date = date;
    emit changed();
}

void BlockEditor::setStart(int hour, int minute) {
    m_start = hour * 60 + minute;
    // With the end at 11:00 (660), a start of 11:30 (690) moves the end to 12:30 (750). A start of
    // 23:30 wraps the end to 00:30 (30), which validation() rejects until the end or start is
    // changed.
    if (m_start >= m_end)
        m_end = (hour + 1) % 24 * 60 + minute;
    emit changed();
}

void BlockEditor::setEnd(int hour, int minute) {
    m_end = hour * 60 + minute;
    emit changed();
}

QVariantList BlockEditor::weekdayFlags() const {
    QVariantList flags;
    for (int day = 1; day <= 7; ++day)
        flags.append(m_weekdays.contains(day));
    return flags;
}

// An edited block keeps its stored start whatever date is chosen; for a new block the start
// follows m_date.
QDate BlockEditor::repeatStart() const {
    return m_block ? m_block->startsOn().date() : PlannerUsecases::mondayOf(m_date);
}

QString BlockEditor::repeatEndText() const {
    return m_repeatEnd ? QStringLiteral("Until ") + mediumDate(*m_repeatEnd) : QStringLiteral("Repeats indefinitely");
}

QString BlockEditor::dateText() const { return QStringLiteral("On ") + mediumDate(m_date); }
QString BlockEditor::startText() const { return QStringLiteral("From ") + clockText(m_start); }
QString BlockEditor::endText() const { return QStringLiteral("To ") + clockText(m_end); }

// A one-time block uses the weekday of its date and ignores m_weekdays, which keeps the picked
// days for a switch back to weekly.
QSet<int> BlockEditor::effectiveWeekdays() const { return m_repeatsWeekly ? m_weekdays : QSet<int>{m_date.dayOfWeek()}; }

// Returns the first problem found, or an empty string, which canSubmit() takes as valid. Together
// the time checks ensure 0 <= start < end <= 1440.
QString BlockEditor::validation() const {
    if (effectiveWeekdays().isEmpty())
        return QStringLiteral("Pick at least one day");
    if (m_start < 0 || m_end > 1440)
        return QStringLiteral("Times must fall within a day");
    if (m_start >= m_end)
        return QStringLiteral("The end must be after the start");
    if (m_repeatsWeekly) {
        const std::optional<QDateTime> end = m_repeatEnd ? std::optional<QDateTime>(m_repeatEnd->startOfDay()) : std::nullopt;
        if (const auto text = PlannerRules::validateRepeatEnd(end, repeatStart().startOfDay()))
            return *text;
    }
    return QString();
}

void BlockEditor::submit() {
    if (!canSubmit() || !m_planner)
        return;
    // Set before the coroutine starts, so that canSubmit() turns false and a second tap does not
    // save twice.
    m_saving = true;
    emit changed();
    // The pointers are parameters, not captures: parameters are copied into the coroutine frame
    // and survive each co_await, while captures would go with the temporary lambda.
    [](QPointer<BlockEditor> self, QPointer<PlannerNotifier> planner) -> QCoro::Task<> {
        try {
            const QDate startDate = self->m_repeatsWeekly ? self->repeatStart() : self->m_date;
            // A one-time block starts and ends on the same date, so its range covers a single day.
            const std::optional<QDate> endDate =
                self->m_repeatsWeekly ? self->m_repeatEnd : std::optional<QDate>(self->m_date);
            bool saved = false;
            if (self->m_block) {
                auto job = planner->editBlock(*self->m_block, self->effectiveWeekdays(), self->m_start, self->m_end,
                                              startDate, endDate);
                saved = co_await job;
            } else {
                auto job = planner->addBlock(self->m_projectId, self->effectiveWeekdays(), self->m_start, self->m_end,
                                             startDate, endDate);
                saved = co_await job;
            }
            // Either object may have been destroyed during the wait, so nothing of them is touched
            // before this check.
            if (!self || !planner)
                co_return;
            if (!saved) {
                self->m_saving = false;
                emit self->changed();
                co_return;
            }
            QString notice;
            // The block is already saved here; a refused permission only adds a notice and the
            // sheet still closes.
            if (const auto sync = planner->reminderSync()) {
                auto ask = sync->requestPermissionsAndSync();
                if (!co_await ask)
                    notice = QStringLiteral("Planned time saved, but notification access is off.");
            }
            if (!self)
                co_return;
            self->m_saving = false;
            emit self->finished(notice);
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("Planner: saving a block failed: ") + QString::fromUtf8(e.what()));
            if (self) {
                self->m_saving = false;
                emit self->changed();
            }
            if (planner)
                planner->setError(QStringLiteral("That block could not be saved."));
        }
    }(this, m_planner);
}

} // namespace tovrin
