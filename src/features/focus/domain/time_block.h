#pragma once

#include "core/db/tables/time_blocks_table.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tovrin {

// Planned time of one project: a span of the day on chosen weekdays, from a start date and
// optionally until an end date (inclusive). Only what the weekly review reads of a block.
class TimeBlock {
public:
    struct Fields {
        QString id{};
        QString projectId{};
        // Read from the project row; not stored with the block.
        QString projectKey{};
        QString projectName{};
        quint32 projectColor = 0;
        std::optional<QString> title{};
        // Minutes after the start of the day; the end may be 1440 (midnight of the next day).
        qint64 startMinute = 0;
        qint64 endMinute = 0;
        // Bit (ISO weekday − 1) per day: Monday 1 … Sunday 64.
        qint64 weekdayMask = 0;
        // Local dates at midnight.
        QDateTime startsOn{};
        std::optional<QDateTime> endsOn{};
    };

    TimeBlock() = default;
    explicit TimeBlock(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &projectId() const { return m_f.projectId; }
    const QString &projectKey() const { return m_f.projectKey; }
    const QString &projectName() const { return m_f.projectName; }
    quint32 projectColor() const { return m_f.projectColor; }
    const std::optional<QString> &title() const { return m_f.title; }
    qint64 startMinute() const { return m_f.startMinute; }
    qint64 endMinute() const { return m_f.endMinute; }
    qint64 weekdayMask() const { return m_f.weekdayMask; }
    const QDateTime &startsOn() const { return m_f.startsOn; }
    const std::optional<QDateTime> &endsOn() const { return m_f.endsOn; }

    static TimeBlock fromRecord(const db::TimeBlockRecord &record, const QString &projectKey,
                                const QString &projectName, quint32 projectColor);

private:
    Fields m_f;
};

// A block on one date.
struct BlockOccurrence {
    TimeBlock block;
    QDateTime start;
    QDateTime end;
};

} // namespace tovrin
