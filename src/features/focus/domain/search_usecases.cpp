/*
 * Tests projects and tasks against typed text and puts tasks in order of how well they fit. Each
 * public method trims the query itself. rankTasks does not filter: a task that fits nowhere gets
 * the last rank and can still be returned, so matchesTask has to be applied beforehand where
 * matches alone are wanted.
 */
#include "features/focus/domain/search_usecases.h"

#include <algorithm>
#include <vector>

namespace tovrin {

namespace {

QString normalised(const QString &query) { return query.trimmed(); }

// Expects q already trimmed. The first test that holds decides, so a title equal to the query gets
// 1 though it also begins with it.
int rankOf(const Task &task, const QString &q) {
    const QString key = task.key();
    // The key as people say it ("TVK-12") names the task as surely as the full key does.
    const QString shortKey = task.projectKey() + u'-' + QString::number(task.number());
    if (key.compare(q, Qt::CaseInsensitive) == 0 || shortKey.compare(q, Qt::CaseInsensitive) == 0)
        return 0;
    if (task.title().compare(q, Qt::CaseInsensitive) == 0)
        return 1;
    if (task.title().startsWith(q, Qt::CaseInsensitive))
        return 2;
    if (key.startsWith(q, Qt::CaseInsensitive))
        return 3;
    return 4;
}

} // namespace

bool SearchUsecases::matchesProject(const Project &project, const QString &query) {
    const QString q = normalised(query);
    // Needed because every string contains the empty one, so a blank query would otherwise match
    // each project.
    if (q.isEmpty())
        return false;
    return project.name().contains(q, Qt::CaseInsensitive) || project.key().startsWith(q, Qt::CaseInsensitive);
}

bool SearchUsecases::matchesTask(const Task &task, const QString &query) {
    const QString q = normalised(query);
    if (q.isEmpty())
        return false;
    return task.title().contains(q, Qt::CaseInsensitive) || task.key().contains(q, Qt::CaseInsensitive);
}

int SearchUsecases::taskRank(const Task &task, const QString &query) { return rankOf(task, normalised(query)); }

QList<Task> SearchUsecases::rankTasks(const QList<Task> &tasks, const QString &query) {
    const QString q = normalised(query);
    // The sort keys are worked out once per task, not at each comparison, and the index finds the
    // task again afterwards.
    struct Ranked {
        int rank;
        bool done;
        qint64 updated;
        qsizetype index;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(tasks.size()));
    for (qsizetype i = 0; i < tasks.size(); ++i)
        ranked.push_back({rankOf(tasks[i], q), tasks[i].isDone(), tasks[i].updatedAt().toMSecsSinceEpoch(), i});
    const auto before = [](const Ranked &a, const Ranked &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.done != b.done)
            return !a.done;
        if (a.updated != b.updated)
            return a.updated > b.updated;
        // The input position breaks the last tie, since partial_sort does not keep the order of
        // equal elements.
        return a.index < b.index;
    };
    const size_t keep = std::min(ranked.size(), size_t(kTaskLimit));
    std::partial_sort(ranked.begin(), ranked.begin() + qsizetype(keep), ranked.end(), before);
    QList<Task> out;
    out.reserve(qsizetype(keep));
    for (size_t i = 0; i < keep; ++i)
        out.append(tasks[ranked[i].index]);
    return out;
}

} // namespace tovrin
