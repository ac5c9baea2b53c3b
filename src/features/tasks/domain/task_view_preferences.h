#pragma once

#include <QSet>
#include <QString>

namespace tovrin {

// How a project's task tree was left on this device: the collapsed tasks and the scroll offset.
// Never synced.
struct TaskViewPreferences {
    static constexpr QStringView kKeyPrefix = u"tovrin.tasks.view.";

    QSet<QString> collapsedTaskIds{};
    // Logical pixels, 0 or more.
    double scrollOffset = 0.0;

    // The preferences key of one project: "tovrin.tasks.view." and the project id.
    static QString storageKey(const QString &projectId);

    // {"collapsedTaskIds":[ids ascending by code units],"scrollOffset":0.0}: the offset always
    // written as a real number, 0.0 for anything that is not a finite positive number.
    QString toJson() const;
    // The stored text read back. Text that is not JSON, not an object, or whose members have the
    // wrong kind gives the default; array elements that are not text are skipped and a negative
    // offset reads as 0.
    static TaskViewPreferences fromJson(const QString &text);

    bool operator==(const TaskViewPreferences &) const = default;
};

} // namespace tovrin
