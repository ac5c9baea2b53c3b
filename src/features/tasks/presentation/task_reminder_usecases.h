#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tovrin {

// A one-tap reminder time offered by the reminder section.
struct ReminderPreset {
    QDateTime at{};
    QString label{};
    bool operator==(const ReminderPreset &) const = default;
};

// The reminder presets, the default pick time, the passed-time rule and the reminder texts.
// Day words count calendar days, so they stay right across daylight-saving changes.
class TaskReminderUsecases {
public:
    static inline const QString kNone = QStringLiteral("No reminder. The task sits in the list until done.");
    static inline const QString kPassed = QStringLiteral(" — already passed");

    static QList<ReminderPreset> presets(const QDateTime &now);
    // 09:00 tomorrow on a day without a clock change.
    static QDateTime defaultFor(const QDateTime &now);
    static QDateTime combine(QDate date, int hour, int minute);
    // A reminder exactly at now counts as passed.
    static bool isPast(const QDateTime &at, const QDateTime &now) { return at <= now; }
    static QString label(const QDateTime &at, const QDateTime &now);
    static QString summary(const std::optional<QDateTime> &at, const QDateTime &now);
};

} // namespace tovrin
