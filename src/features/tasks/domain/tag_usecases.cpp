/*
 * Holds the rules for task tags: how names are cleaned and checked, how tags are ordered, how a
 * flat task list is narrowed to tagged tasks, and which colour a new tag gets. The functions keep
 * no state between calls and work only on what they are given. Name checks go through normalize,
 * so validation sees the same form on both sides of a comparison.
 */
#include "features/tasks/domain/tag_usecases.h"

#include <algorithm>
#include <vector>

namespace tovrin {

QString TagUsecases::normalize(const QString &name) { return name.simplified().toLower(); }

std::optional<QString> TagUsecases::validate(const QString &name, const QSet<QString> &taken) {
    const QString normalized = normalize(name);
    if (normalized.isEmpty())
        return QStringLiteral("A name is required");
    // Measured after normalising, in UTF-16 code units, so surrounding blanks do not count but a
    // character outside the basic plane counts as two.
    if (normalized.size() > kMaxNameLength)
        return QStringLiteral("At most 40 characters");
    for (const QString &other : taken)
        if (normalize(other) == normalized)
            return normalized + QStringLiteral(" already exists");
    return std::nullopt;
}

QList<TaskTag> TagUsecases::sorted(const QList<TaskTag> &tags) {
    QList<TaskTag> result = tags;
    // Stable, so tags that tie on both sort order and name keep their incoming order.
    std::ranges::stable_sort(result, [](const TaskTag &a, const TaskTag &b) {
        if (a.sortOrder() != b.sortOrder())
            return a.sortOrder() < b.sortOrder();
        return a.name() < b.name();
    });
    return result;
}

QList<Task> TagUsecases::filterTree(const QSet<QString> &tagFilter, const QHash<QString, QSet<QString>> &tagIdsByTask,
                                    const QList<Task> &tasks) {
    if (tagFilter.isEmpty())
        return tasks;
    QHash<QString, qsizetype> indexById;
    indexById.reserve(tasks.size());
    for (qsizetype i = 0; i < tasks.size(); ++i)
        indexById.insert(tasks[i].id(), i);

    // Marks by list position, so an ancestor reached from a later child still comes out at its own
    // place in the list.
    std::vector<bool> kept(size_t(tasks.size()), false);
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const auto tags = tagIdsByTask.constFind(tasks[i].id());
        if (tags == tagIdsByTask.cend() || !tags->intersects(tagFilter))
            continue;
        kept[size_t(i)] = true;
        // Up through the parents in the list; a parent already kept has its own ancestors kept,
        // which also ends a walk round a cycle of bad parent links.
        std::optional<QString> parentId = tasks[i].parentId();
        // For A, B under A and C under B with only C tagged, C marks B, then A, and all three are
        // returned. A parent id absent from the list ends the walk.
        while (parentId) {
            const auto parent = indexById.constFind(*parentId);
            if (parent == indexById.cend() || kept[size_t(*parent)])
                break;
            kept[size_t(*parent)] = true;
            parentId = tasks[*parent].parentId();
        }
    }
    QList<Task> result;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        if (kept[size_t(i)])
            result.append(tasks[i]);
    return result;
}

quint32 TagUsecases::colorForNewTag(qsizetype existingTagCount) {
    // Colours repeat after the palette's end: with 7 existing tags, 7 % 6 = 1 gives the second
    // colour. A negative count is raised to 0 before the unsigned cast, which would otherwise turn
    // it into a huge number.
    return kPalette[size_t(std::max<qsizetype>(existingTagCount, 0)) % kPalette.size()];
}

const QList<StarterTaskTag> &TagUsecases::starterTags() {
    static const QList<StarterTaskTag> starters{{QStringLiteral("bug"), kPalette[0]},
                                                {QStringLiteral("feature"), kPalette[1]},
                                                {QStringLiteral("story"), kPalette[2]}};
    return starters;
}

} // namespace tovrin
