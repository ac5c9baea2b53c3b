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

void sortByTime(QList<ScheduledReminder> &list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const ScheduledReminder &a, const ScheduledReminder &b) { return a.remindAt < b.remindAt; });
}

// The block on that day as the planner shows it (daylight-saving days included).
std::optional<BlockOccurrence> occurrenceOn(const TimeBlock &block, const QDate &day) {
    const QList<BlockOccurrence> found = PlannerUsecases::expand({block}, day, day);
    return found.isEmpty() ? std::nullopt : std::optional<BlockOccurrence>(found.first());
}

class BlockReminders {
public:
    BlockReminders(const PlannedBlock &planned, const QDateTime &now) : m_p(planned), m_now(now) {
        const TimeBlock &b = planned.block;
        m_range = PlannerRules::formatRange(b.startMinute(), b.endMinute());
        m_label = PlannerRules::label(b);
        m_payload = {{QStringLiteral("type"), QStringLiteral("block")}, {QStringLiteral("blockId"), b.id()}};
    }

    ScheduledReminder starting(int offset, const QDateTime &at, const QStringList &idParts, ReminderRepeat repeat) const {
        const QString body = offset > 0 ? QStringLiteral("In %1 min · ").arg(offset) + m_range
                                        : QStringLiteral("Starting now · ") + m_range;
        return {ReminderUsecases::notificationId(idParts + QStringList{QString::number(offset)}),
                ReminderKind::blockStarting, m_label, body, at, repeat, m_payload};
    }
    ScheduledReminder ending(const QDateTime &at, const QStringList &idParts, ReminderRepeat repeat) const {
        return {ReminderUsecases::notificationId(idParts + QStringList{QStringLiteral("end")}), ReminderKind::blockEnding,
                m_label, QStringLiteral("Planned time ended · ") + m_range, at, repeat, m_payload};
    }

    static QStringList dated(const QString &id, const QDate &d) {
        return {id, QString::number(d.year()), QString::number(d.month()), QString::number(d.day())};
    }

    // Start reminders after now, then the end one, while the list is below `cap`.
    void addDay(QList<ScheduledReminder> &out, const QDate &day, int cap) const {
        const auto occ = occurrenceOn(m_p.block, day);
        if (!occ)
            return;
        const QStringList parts = dated(m_p.block.id(), day);
        for (int offset : m_p.reminderOffsets) {
            if (out.size() >= cap)
                return;
            const QDateTime at = occ->start.addSecs(-qint64(offset) * 60);
            if (at > m_now)
                out.append(starting(offset, at, parts, ReminderRepeat::once));
        }
        if (out.size() < cap && occ->end > m_now)
            out.append(ending(occ->end, parts, ReminderRepeat::once));
    }

    void addWeekly(QList<ScheduledReminder> &out, const QDate &day) const {
        const auto occ = occurrenceOn(m_p.block, day);
        const auto next = occurrenceOn(m_p.block, day.addDays(7));
        if (!occ || !next)
            return;
        const QStringList parts{m_p.block.id(), QString::number(day.dayOfWeek())};
        for (int offset : m_p.reminderOffsets) {
            QDateTime at = occ->start.addSecs(-qint64(offset) * 60);
            if (at <= m_now)
                at = next->start.addSecs(-qint64(offset) * 60);
            out.append(starting(offset, at, parts, ReminderRepeat::weekly));
        }
        out.append(ending(occ->end > m_now ? occ->end : next->end, parts, ReminderRepeat::weekly));
    }

private:
    const PlannedBlock &m_p;
    QDateTime m_now;
    QString m_range;
    QString m_label;
    NotificationPayload m_payload;
};

} // namespace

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
    quint32 hash = 2166136261u;
    const auto mix = [&hash](const QByteArray &bytes) {
        for (char byte : bytes) {
            hash ^= quint8(byte);
            hash *= 16777619u;
        }
    };
    for (const QString &part : parts) {
        mix(part.toUtf8());
        mix(QByteArray(1, '\x1f')); // keeps ("ab","c") apart from ("a","bc")
    }
    return int(hash & 0x7fffffffu);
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
