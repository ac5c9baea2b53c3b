#include "features/planner/domain/reminder_usecases.h"

#include "features/focus/domain/planner_usecases.h"
#include "features/planner/domain/planner_rules.h"

#include <QUrlQuery>

#include <algorithm>

namespace tovrin {

size_t qHash(const ScheduledReminder &r, size_t seed) {
    return qHashMulti(seed, r.id, int(r.kind), r.title, r.body, r.remindAt, int(r.repeat));
}

namespace {

constexpr quint32 kFnvOffset = 2166136261u;

// FNV-1a over the part's UTF-16 code units, then a separator, so ("ab","c") differs from ("a","bc").
quint32 fnvAppend(quint32 hash, QStringView part) {
    for (QChar ch : part) {
        const char16_t unit = ch.unicode();
        hash = (hash ^ quint8(unit & 0xff)) * 16777619u;
        hash = (hash ^ quint8(unit >> 8)) * 16777619u;
    }
    return (hash ^ 0x1fu) * 16777619u;
}

int finish(quint32 hash) { return int(hash & 0x7fffffffu); }

class BlockReminders {
public:
    BlockReminders(const PlannedBlock &planned, const QDateTime &now) : m_p(planned), m_now(now), m_today(now.date()) {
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
        m_idHash = fnvAppend(kFnvOffset, b.id());
        // Converted once: a block with an end date is walked day by day.
        m_startsOn = b.startsOn().date();
        if (b.endsOn())
            m_endsOn = b.endsOn()->date();
    }

    // Start reminders after now, then the end one, while the list is below `cap`.
    void addDay(QList<ScheduledReminder> &out, const QDate &day, int cap) const {
        const auto occ = occurrenceOn(day);
        if (!occ)
            return;
        const quint32 prefix = fnvAppend(fnvAppend(fnvAppend(m_idHash, QString::number(day.year())),
                                                   QString::number(day.month())),
                                         QString::number(day.day()));
        // Two days ahead, every moment lies after now (offsets are minutes before the start).
        const bool ahead = day > m_today.addDays(2);
        for (qsizetype i = 0; i < m_p.reminderOffsets.size(); ++i) {
            if (out.size() >= cap)
                return;
            const int offset = m_p.reminderOffsets[i];
            const QDateTime at = offset == 0 ? occ->start : occ->start.addSecs(-qint64(offset) * 60);
            if ((ahead && offset <= 1440) || at > m_now)
                out.append(starting(i, at, prefix, ReminderRepeat::once));
        }
        if (out.size() < cap && (ahead || occ->end > m_now))
            out.append(ending(occ->end, prefix, ReminderRepeat::once));
    }

    void addWeekly(QList<ScheduledReminder> &out, const QDate &day) const {
        const auto occ = occurrenceOn(day);
        const auto next = occurrenceOn(day.addDays(7));
        if (!occ || !next)
            return;
        const quint32 prefix = fnvAppend(m_idHash, QString::number(day.dayOfWeek()));
        for (qsizetype i = 0; i < m_p.reminderOffsets.size(); ++i) {
            const qint64 before = -qint64(m_p.reminderOffsets[i]) * 60;
            QDateTime at = occ->start.addSecs(before);
            if (at <= m_now)
                at = next->start.addSecs(before);
            out.append(starting(i, at, prefix, ReminderRepeat::weekly));
        }
        out.append(ending(occ->end > m_now ? occ->end : next->end, prefix, ReminderRepeat::weekly));
    }

private:
    struct Occurrence {
        QDateTime start;
        QDateTime end;
    };

    // The block on that day as the planner shows it (the rule of the planner's expansion,
    // daylight-saving days included).
    std::optional<Occurrence> occurrenceOn(const QDate &day) const {
        const TimeBlock &b = m_p.block;
        if (!(b.weekdayMask() & (qint64(1) << (day.dayOfWeek() - 1))) || day < m_startsOn)
            return std::nullopt;
        if (m_endsOn && day > *m_endsOn)
            return std::nullopt;
        return Occurrence{PlannerUsecases::atMinute(day, b.startMinute()), PlannerUsecases::atMinute(day, b.endMinute())};
    }

    ScheduledReminder starting(qsizetype offsetIndex, const QDateTime &at, quint32 prefix, ReminderRepeat repeat) const {
        return {finish(fnvAppend(prefix, m_offsetTexts[offsetIndex])), ReminderKind::blockStarting, m_label,
                m_startBodies[offsetIndex], at, repeat, m_payload};
    }
    ScheduledReminder ending(const QDateTime &at, quint32 prefix, ReminderRepeat repeat) const {
        return {finish(fnvAppend(prefix, u"end")), ReminderKind::blockEnding, m_label, m_endBody, at, repeat, m_payload};
    }

    const PlannedBlock &m_p;
    QDateTime m_now;
    QDate m_today;
    QString m_label;
    QStringList m_offsetTexts;
    QStringList m_startBodies;
    QString m_endBody;
    NotificationPayload m_payload;
    // The hash of the block id, the first of every id's parts.
    quint32 m_idHash = 0;
    QDate m_startsOn;
    std::optional<QDate> m_endsOn;
};

} // namespace

void ReminderUsecases::sortByTime(QList<ScheduledReminder> &list) {
    // Comparing local date-times converts both on every comparison: convert each once.
    std::vector<std::pair<qint64, qsizetype>> keys;
    keys.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        keys.emplace_back(list[i].remindAt.toMSecsSinceEpoch(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<ScheduledReminder> sorted;
    sorted.reserve(list.size());
    for (const auto &key : keys)
        sorted.append(std::move(list[key.second]));
    list = std::move(sorted);
}

QList<ScheduledReminder> ReminderUsecases::forBlock(const PlannedBlock &planned, const QDateTime &now) {
    const TimeBlock &block = planned.block;
    const BlockReminders make(planned, now);
    QList<ScheduledReminder> out;
    const QDate today = now.date();
    const QDate starts = block.startsOn().date();
    if (PlannerRules::isOneTime(block)) {
        make.addDay(out, starts, std::numeric_limits<int>::max());
    } else if (block.endsOn()) {
        const QDate last = block.endsOn()->date();
        out.reserve(kMaxReminders);
        for (QDate day = std::max(starts, today); day <= last && out.size() < kMaxReminders; day = day.addDays(1))
            make.addDay(out, day, kMaxReminders);
    } else {
        const QDate base = std::max(starts, today);
        for (int weekday : PlannerRules::weekdaysFromMask(block.weekdayMask()))
            make.addWeekly(out, base.addDays((weekday - base.dayOfWeek() + 7) % 7));
    }
    sortByTime(out);
    return out;
}

QList<ScheduledReminder> ReminderUsecases::forTasks(const QList<Task> &tasks, const QDateTime &now,
                                                    const QHash<QString, QString> &projectNames) {
    QList<ScheduledReminder> out;
    for (const Task &task : tasks) {
        if (task.isDone())
            continue;
        const QString name = projectNames.value(task.projectId()).trimmed();
        const QString title = name.isEmpty() ? task.key() : task.key() + QStringLiteral(" · ") + name;
        const NotificationPayload payload{{QStringLiteral("type"), QStringLiteral("task")},
                                          {QStringLiteral("taskId"), task.id()},
                                          {QStringLiteral("projectId"), task.projectId()}};
        const auto &remind = task.remindAt();
        const auto &due = task.dueDate();
        if (remind && *remind > now)
            out.append({notificationId({task.id(), QStringLiteral("remind")}), ReminderKind::taskReminder, title,
                        task.title(), *remind, ReminderRepeat::once, payload});
        if (due && *due > now && !(remind && *remind == *due))
            out.append({notificationId({task.id(), QStringLiteral("due")}), ReminderKind::taskDue, title, task.title(),
                        *due, ReminderRepeat::once, payload});
    }
    sortByTime(out);
    return out;
}

QList<ScheduledReminder> ReminderUsecases::applyBudget(const QList<ScheduledReminder> &blocks,
                                                       const QList<ScheduledReminder> &others,
                                                       const QList<ScheduledReminder> &tasks) {
    QList<ScheduledReminder> out = blocks.mid(0, 30);
    out += tasks.mid(0, 25);
    out += others.mid(0, 9);
    sortByTime(out);
    if (out.size() > kMaxReminders)
        out.resize(kMaxReminders);
    return out;
}

int ReminderUsecases::notificationId(const QStringList &parts) {
    quint32 hash = kFnvOffset;
    for (const QString &part : parts)
        hash = fnvAppend(hash, part);
    return finish(hash);
}

QString ReminderUsecases::taskSignature(const QList<Task> &tasks) {
    const auto iso = [](const std::optional<QDateTime> &t) { return t ? t->toString(Qt::ISODate) : QString(); };
    QStringList lines;
    lines.reserve(tasks.size());
    for (const Task &task : tasks)
        lines.append(QStringList{task.id(), task.key(), task.title(), enumName(task.status()), iso(task.dueDate()),
                                 iso(task.remindAt())}
                         .join(u':'));
    lines.sort();
    return lines.join(u'|');
}

QString ReminderUsecases::payloadText(const NotificationPayload &payload) {
    QUrlQuery query;
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(it.key())),
                           QString::fromLatin1(QUrl::toPercentEncoding(it.value())));
    return query.toString(QUrl::FullyEncoded);
}

NotificationPayload ReminderUsecases::parsePayload(const QString &text) {
    NotificationPayload payload;
    const QUrlQuery query(text);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded))
        if (!key.isEmpty() && !payload.contains(key))
            payload.insert(key, value);
    return payload;
}

} // namespace tovrin
