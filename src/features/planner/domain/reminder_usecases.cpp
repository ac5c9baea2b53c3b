/*
 * Works out which reminders should fire for planner blocks and tasks, with their texts, ids and
 * payloads. Planning runs in two stages: blocks and tasks are first reduced to light candidates
 * holding little more than an instant, and after sorting and trimming, texts are made for those
 * that remain. LocalInstants supplies the instants and caches day offsets for the whole run. The
 * rest serves the reminders' surroundings: ids that stay the same between runs, a signature of the
 * task list, and payloads as text.
 */
#include "features/planner/domain/reminder_usecases.h"

#include "features/focus/domain/planner_usecases.h"
#include "features/planner/domain/planner_rules.h"

#include <QUrlQuery>

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tovrin {

// The payload is not mixed in, so reminders that differ in it alone share a hash.
size_t qHash(const ScheduledReminder &r, size_t seed) {
    return qHashMulti(seed, r.id, int(r.kind), r.title, r.body, r.remindAt, int(r.repeat));
}

namespace {

constexpr quint32 kFnvOffset = 2166136261u;
// The Julian day number of 1970-01-01, used to turn a QDate's day number into days since the
// epoch.
constexpr qint64 kEpochJulianDay = 2440588;
constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerMinute = 60'000;

// FNV-1a over the part's UTF-16 code units, then a separator, so ("ab","c") differs from ("a","bc").
quint32 fnvAppend(quint32 hash, QStringView part) {
    for (QChar ch : part) {
        const char16_t unit = ch.unicode();
        // The low byte goes in before the high one, which makes the hash independent of the
        // machine's byte order.
        hash = (hash ^ quint8(unit & 0xff)) * 16777619u;
        hash = (hash ^ quint8(unit >> 8)) * 16777619u;
    }
    return (hash ^ 0x1fu) * 16777619u;
}

// Clears the top bit, so the id is a non-negative int: 0xffffffff becomes 0x7fffffff.
int finish(quint32 hash) { return int(hash & 0x7fffffffu); }

// Instants of local clock times. Qt converts a local date-time to an instant anew on every
// comparison, so planning works on milliseconds since the epoch. A day whose UTC offset holds
// from its midnight to the next converts with that one offset; any other day goes through the
// date-time, placed as every other reader places it.
class LocalInstants {
public:
    qint64 atMinute(const QDate &day, qint64 minute) {
        if (minute >= 0) {
            // Minutes from 1440 on belong to a later day: 1440 is minute 0 of the next one. At two
            // hours ahead of UTC, minute 540 of 1970-01-02 is 86,400,000 + 32,400,000 - 7,200,000
            // = 111,600,000. Negative minutes skip this shortcut.
            const qint64 julianDay = day.toJulianDay() + minute / 1440;
            if (const auto offset = steadyOffset(julianDay))
                return (julianDay - kEpochJulianDay) * kMsPerDay + (minute % 1440) * kMsPerMinute - *offset;
        }
        return PlannerUsecases::atMinute(day, minute).toMSecsSinceEpoch();
    }

    // Only for a valid date-time: an invalid one has no instant.
    qint64 of(const QDateTime &moment) {
        // A date-time in UTC or another zone has a date and time that do not follow the local
        // offset, so it is converted by Qt.
        if (moment.timeSpec() == Qt::LocalTime) {
            const qint64 julianDay = moment.date().toJulianDay();
            if (const auto offset = steadyOffset(julianDay))
                return (julianDay - kEpochJulianDay) * kMsPerDay + moment.time().msecsSinceStartOfDay() - *offset;
        }
        return moment.toMSecsSinceEpoch();
    }

private:
    // The day's offset in milliseconds, when its midnight exists and the offset is the same at
    // the next midnight.
    std::optional<qint64> steadyOffset(qint64 julianDay) {
        // Neighbouring calls often ask for the same day, and this saves them the hash lookup. The
        // starting value of m_lastDay is no real day, so the first call cannot match by accident.
        if (julianDay == m_lastDay)
            return m_lastOffset;
        auto it = m_days.constFind(julianDay);
        if (it == m_days.cend()) {
            const QDateTime start = QDate::fromJulianDay(julianDay).startOfDay();
            const QDateTime next = QDate::fromJulianDay(julianDay + 1).startOfDay();
            std::optional<qint64> offset;
            // startOfDay() gives a later time when a clock change skips midnight, hence the test
            // for 00:00. A day that fails is stored as an empty optional, so it too is examined
            // only once.
            if (start.isValid() && start.time() == QTime(0, 0) && start.offsetFromUtc() == next.offsetFromUtc())
                offset = qint64(start.offsetFromUtc()) * 1000;
            it = m_days.insert(julianDay, offset);
        }
        m_lastDay = julianDay;
        m_lastOffset = *it;
        return m_lastOffset;
    }

    QHash<qint64, std::optional<qint64>> m_days;
    qint64 m_lastDay = std::numeric_limits<qint64>::min();
    std::optional<qint64> m_lastOffset;
};

// A reminder before it is made: its instant and what it takes to make it. Ties in time keep
// the order of making (source, then seq), as a stable sort of everything made would.
struct Candidate {
    qint64 at = 0;
    qint32 source = 0;
    qint32 seq = 0;
    // Blocks: the occurrence's day and the offset's index, -1 for the end reminder.
    // Tasks: seq 0 is the remind time, 1 the due time.
    qint64 julianDay = 0;
    qint32 offsetIndex = -1;
    bool weekly = false;
};

// Source and seq together are unique within one list, so no two candidates compare as equal. That
// is why the unstable sorts below still give one fixed order.
bool earlier(const Candidate &a, const Candidate &b) {
    if (a.at != b.at)
        return a.at < b.at;
    if (a.source != b.source)
        return a.source < b.source;
    return a.seq < b.seq;
}

// Sorted, then at most `keep` of the earliest.
void keepEarliest(std::vector<Candidate> &list, size_t keep) {
    if (list.size() > keep) {
        // Orders just the first `keep` places and leaves the rest in no order before cutting it
        // off, which is cheaper than sorting a long list in full.
        std::partial_sort(list.begin(), list.begin() + qsizetype(keep), list.end(), earlier);
        list.resize(keep);
    } else {
        std::sort(list.begin(), list.end(), earlier);
    }
}

// Where one block's reminders fall.
class BlockMoments {
public:
    // Keeps references to the block and the clock, so both must outlive it. m_made also runs on
    // from call to call, so each block gets a fresh object.
    BlockMoments(const PlannedBlock &planned, qint32 source, qint64 now, LocalInstants &clock)
        : m_p(planned), m_b(planned.block), m_source(source), m_now(now), m_clock(clock),
          m_startsOn(planned.block.startsOn().date()) {
        if (m_b.endsOn())
            m_endsOn = m_b.endsOn()->date();
    }

    void collect(std::vector<Candidate> &out, const QDate &today) {
        if (PlannerRules::isOneTime(m_b)) {
            // One day gives at most one reminder per offset plus the end, so no cap is needed.
            addDay(out, m_startsOn, std::numeric_limits<int>::max());
        } else if (m_endsOn) {
            // A block with an end date is laid out day by day from today or its start, whichever
            // is later. Each occurrence becomes a reminder of its own, since a weekly repeat would
            // go on past the end. The loop also stops once the block alone could fill the whole
            // plan.
            for (QDate day = std::max(m_startsOn, today); day <= *m_endsOn && m_made < ReminderUsecases::kMaxReminders;
                 day = day.addDays(1))
                addDay(out, day, ReminderUsecases::kMaxReminders);
        } else {
            const QDate base = std::max(m_startsOn, today);
            // Adding 7 before the modulo keeps the step between 0 and 6. From a Wednesday (3),
            // Monday (1) is (1 - 3 + 7) % 7 = 5 days ahead, and Wednesday itself is 0, which is
            // today.
            for (int weekday : PlannerRules::weekdaysFromMask(m_b.weekdayMask()))
                addWeekly(out, base.addDays((weekday - base.dayOfWeek() + 7) % 7));
        }
    }

private:
    bool occursOn(const QDate &day) const {
        // dayOfWeek() is 1 for Monday, which is bit 0 of the mask.
        if (!(m_b.weekdayMask() & (qint64(1) << (day.dayOfWeek() - 1))) || day < m_startsOn)
            return false;
        return !(m_endsOn && day > *m_endsOn);
    }

    // Start reminders after now, then the end one, while this block has made fewer than `cap`.
    void addDay(std::vector<Candidate> &out, const QDate &day, int cap) {
        if (!occursOn(day))
            return;
        const qint64 julianDay = day.toJulianDay();
        const qint64 start = m_clock.atMinute(day, m_b.startMinute());
        for (qsizetype i = 0; i < m_p.reminderOffsets.size(); ++i) {
            if (m_made >= cap)
                return;
            const qint64 at = start - m_p.reminderOffsets[i] * kMsPerMinute;
            // Each moment is judged on its own. For a start at 10:00 with offsets 10 and 0, at
            // 9:55 the 9:50 reminder is left out and the 10:00 one is kept.
            if (at > m_now)
                add(out, at, julianDay, qint32(i), false);
        }
        if (m_made >= cap)
            return;
        const qint64 end = m_clock.atMinute(day, m_b.endMinute());
        if (end > m_now)
            add(out, end, julianDay, -1, false);
    }

    // Each moment on the day, or a week later when it is not after now.
    void addWeekly(std::vector<Candidate> &out, const QDate &day) {
        const QDate next = day.addDays(7);
        if (!occursOn(day) || !occursOn(next))
            return;
        const qint64 julianDay = day.toJulianDay();
        const qint64 start = m_clock.atMinute(day, m_b.startMinute());
        // Filled at the first moment that has passed and then shared by the remaining offsets.
        std::optional<qint64> nextStart;
        for (qsizetype i = 0; i < m_p.reminderOffsets.size(); ++i) {
            const qint64 before = m_p.reminderOffsets[i] * kMsPerMinute;
            qint64 at = start - before;
            if (at <= m_now) {
                if (!nextStart)
                    nextStart = m_clock.atMinute(next, m_b.startMinute());
                // Counted back from next week's local start instead of adding seven times 24
                // hours, so the clock time holds across a change to or from summer time. Other
                // offsets of the same block may still fall in this week.
                at = *nextStart - before;
            }
            // The first day is recorded even when the moment moved a week on. A weekly id uses
            // just the weekday, which is the same for both.
            add(out, at, julianDay, qint32(i), true);
        }
        const qint64 end = m_clock.atMinute(day, m_b.endMinute());
        add(out, end > m_now ? end : m_clock.atMinute(next, m_b.endMinute()), julianDay, -1, true);
    }

    void add(std::vector<Candidate> &out, qint64 at, qint64 julianDay, qint32 offsetIndex, bool weekly) {
        // m_made serves as the seq that breaks ties and as the count checked against the cap.
        out.push_back({at, m_source, m_made++, julianDay, offsetIndex, weekly});
    }

    const PlannedBlock &m_p;
    const TimeBlock &m_b;
    qint32 m_source;
    qint64 m_now;
    LocalInstants &m_clock;
    QDate m_startsOn;
    std::optional<QDate> m_endsOn;
    int m_made = 0;
};

// The texts, payload and ids of one block's reminders.
class BlockTexts {
public:
    // Prepares what all reminders of a block share, so make() has little left to do per candidate.
    // The two offset lists follow the order of reminderOffsets, because a candidate refers to them
    // by index.
    explicit BlockTexts(const PlannedBlock &planned) {
        const TimeBlock &b = planned.block;
        const QString range = PlannerRules::formatRange(b.startMinute(), b.endMinute());
        m_label = PlannerRules::label(b);
        m_payload = {{QStringLiteral("type"), QStringLiteral("block")}, {QStringLiteral("blockId"), b.id()}};
        for (int offset : planned.reminderOffsets) {
            m_offsetTexts.append(QString::number(offset));
            m_startBodies.append(offset > 0 ? QStringLiteral("In %1 min · ").arg(offset) + range
                                            : QStringLiteral("Starting now · ") + range);
        }
        m_endBody = QStringLiteral("Planned time ended · ") + range;
        // The hash is built part by part, so make() can carry on from this value and get the same
        // id as notificationId() would for the full list of parts.
        m_idHash = fnvAppend(kFnvOffset, b.id());
    }

    // Ids: (block id, weekday, offset | "end") for weekly reminders, (block id, y, m, d, offset | "end") else.
    ScheduledReminder make(const Candidate &c) const {
        const QDate day = QDate::fromJulianDay(c.julianDay);
        // For a block on Wednesday 10 April 2024 with offset 10, a weekly id is made of the block
        // id, "3" and "10", a single one of the block id, "2024", "4", "10" and "10". Without the
        // date, a weekly reminder keeps its id from week to week.
        const quint32 prefix =
            c.weekly ? fnvAppend(m_idHash, QString::number(day.dayOfWeek()))
                     : fnvAppend(fnvAppend(fnvAppend(m_idHash, QString::number(day.year())), QString::number(day.month())),
                                 QString::number(day.day()));
        const ReminderRepeat repeat = c.weekly ? ReminderRepeat::weekly : ReminderRepeat::once;
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(c.at);
        if (c.offsetIndex < 0)
            return {finish(fnvAppend(prefix, u"end")), ReminderKind::blockEnding, m_label, m_endBody, at, repeat, m_payload};
        return {finish(fnvAppend(prefix, m_offsetTexts[c.offsetIndex])), ReminderKind::blockStarting, m_label,
                m_startBodies[c.offsetIndex], at, repeat, m_payload};
    }

private:
    QString m_label;
    QStringList m_offsetTexts;
    QStringList m_startBodies;
    QString m_endBody;
    NotificationPayload m_payload;
    // The hash of the block id, the first of every id's parts.
    quint32 m_idHash = 0;
};

// A task's remind time (seq 0) and due time (seq 1) after now; a due time at the remind time
// gives only the reminder.
void collectTask(std::vector<Candidate> &out, const Task &task, qint32 source, qint64 now, LocalInstants &clock) {
    if (task.isDone())
        return;
    const auto &remind = task.remindAt();
    const auto &due = task.dueDate();
    std::optional<qint64> remindAt;
    if (remind && remind->isValid()) {
        // Set even when the time has passed, as the due time is compared with it below.
        remindAt = clock.of(*remind);
        if (*remindAt > now)
            out.push_back({*remindAt, source, 0});
    }
    if (due && due->isValid()) {
        const qint64 dueAt = clock.of(*due);
        // An empty remindAt differs from every number, so a task with just a due time still gets
        // its reminder.
        if (dueAt > now && dueAt != remindAt)
            out.push_back({dueAt, source, 1});
    }
}

ScheduledReminder makeTaskReminder(const Task &task, bool atDue, const QHash<QString, QString> &projectNames) {
    // A project missing from the map gives an empty name, and the title is then the task key
    // alone.
    const QString name = projectNames.value(task.projectId()).trimmed();
    const QString title = name.isEmpty() ? task.key() : task.key() + QStringLiteral(" · ") + name;
    NotificationPayload payload{{QStringLiteral("type"), QStringLiteral("task")},
                                {QStringLiteral("taskId"), task.id()},
                                {QStringLiteral("projectId"), task.projectId()}};
    // The date can be read without a check because collectTask() makes a candidate only for a date
    // that is present and valid.
    if (atDue)
        return {ReminderUsecases::notificationId({task.id(), QStringLiteral("due")}), ReminderKind::taskDue, title,
                task.title(), *task.dueDate(), ReminderRepeat::once, std::move(payload)};
    return {ReminderUsecases::notificationId({task.id(), QStringLiteral("remind")}), ReminderKind::taskReminder, title,
            task.title(), *task.remindAt(), ReminderRepeat::once, std::move(payload)};
}

} // namespace

void ReminderUsecases::sortByTime(QList<ScheduledReminder> &list) {
    // Comparing local date-times converts both on every comparison: convert each once.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.emplace_back(list[i].remindAt.toMSecsSinceEpoch(), i);
    // Stable, so reminders at the same instant keep the order they had in the list; applyBudget()
    // relies on this.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ScheduledReminder> sorted;
    sorted.reserve(list.size());
    // Each index occurs once among the keys, so no element is moved from twice.
    for (const auto &key : keys)
        sorted.append(std::move(list[key.second]));
    list = std::move(sorted);
}

QList<ScheduledReminder> ReminderUsecases::forBlock(const PlannedBlock &planned, const QDateTime &now) {
    LocalInstants clock;
    std::vector<Candidate> moments;
    // A single block needs no source to break ties, so 0 will do. The block and task budgets are
    // not applied here.
    BlockMoments(planned, 0, clock.of(now), clock).collect(moments, now.date());
    std::sort(moments.begin(), moments.end(), earlier);
    const BlockTexts texts(planned);
    QList<ScheduledReminder> out;
    out.reserve(qsizetype(moments.size()));
    for (const Candidate &c : moments)
        out.append(texts.make(c));
    return out;
}

QList<ScheduledReminder> ReminderUsecases::forTasks(const QList<Task> &tasks, const QDateTime &now,
                                                    const QHash<QString, QString> &projectNames) {
    LocalInstants clock;
    const qint64 nowAt = clock.of(now);
    std::vector<Candidate> moments;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        collectTask(moments, tasks[i], qint32(i), nowAt, clock);
    std::sort(moments.begin(), moments.end(), earlier);
    QList<ScheduledReminder> out;
    out.reserve(qsizetype(moments.size()));
    // The source is the task's index in the list, which leads back from the candidate to its task.
    for (const Candidate &c : moments)
        out.append(makeTaskReminder(tasks[c.source], c.seq == 1, projectNames));
    return out;
}

QList<ScheduledReminder> ReminderUsecases::plan(const QList<PlannedBlock> &blocks, const QList<Task> &tasks,
                                                const QDateTime &now, const QHash<QString, QString> &projectNames) {
    LocalInstants clock;
    const qint64 nowAt = clock.of(now);
    const QDate today = now.date();

    std::vector<Candidate> fromBlocks;
    // Only a guess at the capacity; a block may make more or fewer candidates.
    fromBlocks.reserve(size_t(blocks.size()) * 8);
    for (qsizetype i = 0; i < blocks.size(); ++i)
        BlockMoments(blocks[i], qint32(i), nowAt, clock).collect(fromBlocks, today);
    // Blocks and tasks are trimmed separately, so a full week of blocks cannot push out the tasks
    // before the two are merged.
    keepEarliest(fromBlocks, kBlockBudget);

    std::vector<Candidate> fromTasks;
    fromTasks.reserve(size_t(tasks.size()) * 2);
    for (qsizetype i = 0; i < tasks.size(); ++i)
        collectTask(fromTasks, tasks[i], qint32(i), nowAt, clock);
    keepEarliest(fromTasks, kTaskBudget);

    // Only now are texts made, and only for the reminders kept. Equal moments put the block
    // reminders first, as the budget's stable sort of the two groups does.
    std::unordered_map<qint32, BlockTexts> texts;
    QList<ScheduledReminder> out;
    out.reserve(qsizetype(fromBlocks.size() + fromTasks.size()));
    auto block = fromBlocks.cbegin();
    auto task = fromTasks.cbegin();
    while ((block != fromBlocks.cend() || task != fromTasks.cend()) && out.size() < kMaxReminders) {
        // Merges two sorted lists. With blocks at 100 and 300 and tasks at 100 and 200, the order
        // is block 100, task 100, task 200, block 300.
        if (task == fromTasks.cend() || (block != fromBlocks.cend() && block->at <= task->at)) {
            // try_emplace builds the texts at a block's first kept reminder and finds them again
            // for later ones, so blocks with nothing kept cost no text work.
            const auto made = texts.try_emplace(block->source, blocks[block->source]).first;
            out.append(made->second.make(*block++));
        } else {
            out.append(makeTaskReminder(tasks[task->source], task->seq == 1, projectNames));
            ++task;
        }
    }
    return out;
}

QList<ScheduledReminder> ReminderUsecases::applyBudget(const QList<ScheduledReminder> &blocks,
                                                       const QList<ScheduledReminder> &others,
                                                       const QList<ScheduledReminder> &tasks) {
    // mid() takes from the front, so each list must arrive sorted by time for its earliest
    // reminders to be the ones kept.
    QList<ScheduledReminder> out = blocks.mid(0, kBlockBudget);
    out += tasks.mid(0, kTaskBudget);
    out += others.mid(0, kOtherBudget);
    // At equal times the order of joining decides: blocks, then tasks, then others. The cut to
    // kMaxReminders has to come after the sort, or it would drop by group instead of by time.
    sortByTime(out);
    if (out.size() > kMaxReminders)
        out.resize(kMaxReminders);
    return out;
}

// The same parts in the same order give the same id in any run, so a reminder can be found again
// without storing its id. Being a hash of 31 bits, it does not rule out that two reminders share
// one.
int ReminderUsecases::notificationId(const QStringList &parts) {
    quint32 hash = kFnvOffset;
    for (const QString &part : parts)
        hash = fnvAppend(hash, part);
    return finish(hash);
}

namespace {

void appendDigits(QString &out, int value, int width) {
    char digits[4];
    // Fills from the right and pads with zeros: 7 at width 2 gives "07". The width may be at most
    // 4, the size of the buffer.
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = char('0' + value % 10);
    out.append(QLatin1StringView(digits, width));
}

// Qt::ISODate text, written directly for a local date-time: the signature is taken on every
// delivery of the task list, and QDateTime::toString formats through printf.
void appendIso(QString &out, const std::optional<QDateTime> &moment) {
    if (!moment)
        return;
    const QDate date = moment->date();
    // The digits below hold for a valid local date-time with a year of up to four digits; anything
    // else is left to Qt's own formatting.
    if (moment->timeSpec() != Qt::LocalTime || !moment->isValid() || date.year() < 0 || date.year() > 9999) {
        out += moment->toString(Qt::ISODate);
        return;
    }
    const QTime time = moment->time();
    appendDigits(out, date.year(), 4);
    out += u'-';
    appendDigits(out, date.month(), 2);
    out += u'-';
    appendDigits(out, date.day(), 2);
    out += u'T';
    appendDigits(out, time.hour(), 2);
    out += u':';
    appendDigits(out, time.minute(), 2);
    out += u':';
    appendDigits(out, time.second(), 2);
}

} // namespace

QString ReminderUsecases::taskSignature(const QList<Task> &tasks) {
    QStringList lines;
    lines.reserve(tasks.size());
    for (const Task &task : tasks) {
        const QString key = task.key();
        const QString status = enumName(task.status());
        QString line;
        // Room for two ISO texts of 19 characters and the five colons, so the line should not have
        // to grow while it is built.
        line.reserve(task.id().size() + key.size() + task.title().size() + status.size() + 2 * 19 + 5);
        line += task.id();
        line += u':';
        line += key;
        line += u':';
        line += task.title();
        line += u':';
        line += status;
        line += u':';
        // A missing date adds nothing, but its colon stays, so a due time and a remind time cannot
        // be mistaken for each other.
        appendIso(line, task.dueDate());
        line += u':';
        appendIso(line, task.remindAt());
        lines.append(std::move(line));
    }
    // Sorting makes the signature independent of the order in which the tasks arrive; a change to
    // one of the listed fields still alters it.
    lines.sort();
    return lines.join(u'|');
}

QString ReminderUsecases::payloadText(const NotificationPayload &payload) {
    QUrlQuery query;
    // Keys and values are encoded first, so a "&" or "=" inside them does not read as a separator:
    // "a&b" is written as "a%26b".
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return query.toString(QUrl::FullyEncoded);
}

NotificationPayload ReminderUsecases::parsePayload(const QString &text) {
    NotificationPayload payload;
    const QUrlQuery query(text);
    // Decoding happens after the split into pairs, which undoes payloadText(). Items without a key
    // are dropped, and the first of several equal keys wins: "a=1&a=2" gives 1.
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (!key.isEmpty() && !payload.contains(key))
            payload.insert(key, value);
    return payload;
}

} // namespace tovrin
