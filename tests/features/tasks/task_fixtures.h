/*
 * Builds Task values for tests without a database, and turns tasks into ids that compare easily
 * and into readable failure messages.
 */
#pragma once

#include "features/tasks/domain/task.h"
#include "support/moments.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tovrin {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Task
// and not move into test.
inline void PrintTo(const Task &t, std::ostream *os) {
    *os << "Task(" << t.id().toStdString() << ", " << t.path().toStdString() << ", " << t.title().toStdString() << ")";
}

namespace test {

// A task of project TVK for rule tables: its place in the tree follows from the parent given.
inline Task task(const QString &id, const std::optional<Task> &parent = std::nullopt, qint64 sortOrder = 0,
                 std::optional<QString> phaseId = std::nullopt, TaskStatus status = TaskStatus::todo,
                 qint64 created = 1000) {
    // The path names the ancestors only, not the task itself: a root "a" has "/", its child "b"
    // has "/a/" and a child of "b" has "/a/b/", with depths 0, 1 and 2.
    const QString path = parent ? parent->path() + parent->id() + u'/' : QStringLiteral("/");
    return Task({.id = id,
                 .projectId = QStringLiteral("p1"),
                 .projectKey = QStringLiteral("TVK"),
                 .number = 1,
                 .keySuffix = QStringLiteral("abc"),
                 .title = QStringLiteral("Task ") + id,
                 .status = status,
                 .parentId = parent ? std::optional<QString>(parent->id()) : std::nullopt,
                 .scopePhaseId = std::move(phaseId),
                 .path = path,
                 .depth = parent ? parent->depth() + 1 : 0,
                 .sortOrder = sortOrder,
                 .createdAt = at(created),
                 .updatedAt = at(created)});
}

inline QStringList idsOf(const QList<Task> &tasks) {
    QStringList ids;
    for (const Task &t : tasks)
        ids.append(t.id());
    return ids;
}

} // namespace test
} // namespace tovrin
