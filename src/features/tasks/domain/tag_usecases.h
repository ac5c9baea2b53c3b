#pragma once

#include "features/tasks/domain/task.h"
#include "features/tasks/domain/task_tag.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <optional>

namespace tovrin {

// A task tag every project's tree starts with.
struct StarterTaskTag {
    QString name{};
    quint32 colorValue = 0;
};

// Pure rules of task tags. Names are compared by UTF-16 code units, never by locale.
class TagUsecases {
public:
    static constexpr qsizetype kMaxNameLength = 40;
    static constexpr std::array<quint32, 6> kPalette{0xFF2563EB, 0xFF8B5CF6, 0xFF10B981,
                                                     0xFFF59E0B, 0xFFEC4899, 0xFF06B6D4};

    // Trimmed, each run of white space one blank, lower case.
    static QString normalize(const QString &name);
    // On the normalised name: "A name is required", "At most 40 characters",
    // "<name> already exists" when a normalised member of `taken` equals it, or nothing.
    static std::optional<QString> validate(const QString &name, const QSet<QString> &taken = {});

    // By sort order, ties by name.
    static QList<TaskTag> sorted(const QList<TaskTag> &tags);

    // With an empty filter the list unchanged; otherwise the tasks carrying any filtered tag and
    // their ancestors within the list, in list order.
    static QList<Task> filterTree(const QSet<QString> &tagFilter, const QHash<QString, QSet<QString>> &tagIdsByTask,
                                  const QList<Task> &tasks);

    // The colour of a tag created when the project already has `existingTagCount` tags.
    static quint32 colorForNewTag(qsizetype existingTagCount);
    // bug, feature, story, with the first three palette colours.
    static const QList<StarterTaskTag> &starterTags();

    TagUsecases() = delete;
};

} // namespace tovrin
