/*
 * Checks how enum values become text and come back. One template walks an enum's values beside a
 * written list of names and tests name, qualified text and lookup together. Lookup by name gives
 * nullopt for anything but an exact match, while the readers for stored roadmap values turn an
 * unknown name into a default.
 */
#include "core/enums/roadmap_enums.h"
#include "core/enums/shared_enums.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

// The names must stand in the order enumValues gives. A differing count leaves this helper before
// the loop, so values[i++] stays in range; the calling test then goes on with its next enum.
template <class E> void expectRoundTrip(std::initializer_list<const char *> names, const char *typeName) {
    const auto values = enumValues<E>();
    ASSERT_EQ(values.size(), names.size()) << typeName;
    size_t i = 0;
    for (const char *name : names) {
        const E value = values[i++];
        EXPECT_EQ(enumName(value), QLatin1String(name));
        EXPECT_EQ(enumText(value), QLatin1String(typeName) + u'.' + QLatin1String(name));
        EXPECT_EQ(enumFromName<E>(QString::fromLatin1(name)), value);
    }
}

TEST(SharedEnums, NamesTextFormsAndOrder) {
    expectRoundTrip<ProjectStatus>({"active", "parked", "archived"}, "ProjectStatus");
    expectRoundTrip<TaskStatus>({"todo", "inProgress", "blocked", "done"}, "TaskStatus");
    expectRoundTrip<TaskPriority>({"none", "low", "medium", "high", "urgent"}, "TaskPriority");
    expectRoundTrip<ViewStatus>({"initial", "loading", "ready", "empty", "error"}, "ViewStatus");
    expectRoundTrip<DeliveryStatus>({"planned", "active", "finished"}, "DeliveryStatus");
    expectRoundTrip<VersionStatus>({"planned", "released"}, "VersionStatus");
    expectRoundTrip<ReleaseNoteKind>({"feature", "fix", "chore"}, "ReleaseNoteKind");

    EXPECT_EQ(enumText(ProjectStatus::parked), QStringLiteral("ProjectStatus.parked"));
    EXPECT_EQ(enumName(ProjectStatus::parked), QStringLiteral("parked"));
}

TEST(SharedEnums, LookupIsExactWithoutFallback) {
    // The last entry is the qualified form that enumText writes, so that text cannot be fed back
    // into enumFromName.
    for (const char *name : {"InProgress", "inprogress", "in_progress", "", " todo", "todo ", "TaskStatus.todo"})
        EXPECT_EQ(enumFromName<TaskStatus>(QString::fromLatin1(name)), std::nullopt) << name;
    EXPECT_EQ(enumFromName<TaskPriority>(u"Urgent"), std::nullopt);
    EXPECT_EQ(enumFromName<ProjectStatus>(u"deleted"), std::nullopt);
}

TEST(RoadmapEnums, UnknownStoredNamesReadAsTheDefault) {
    EXPECT_EQ(deliveryStatusFromStored(u"finished"), DeliveryStatus::finished);
    // The stored readers compare case too: "Finished" is unknown and reads as planned, the first
    // name in that enum's list.
    EXPECT_EQ(deliveryStatusFromStored(u"Finished"), DeliveryStatus::planned);
    EXPECT_EQ(deliveryStatusFromStored(u""), DeliveryStatus::planned);
    EXPECT_EQ(versionStatusFromStored(u"released"), VersionStatus::released);
    EXPECT_EQ(versionStatusFromStored(u"shipped"), VersionStatus::planned);
    EXPECT_EQ(releaseNoteKindFromStored(u"chore"), ReleaseNoteKind::chore);
    EXPECT_EQ(releaseNoteKindFromStored(u"bug"), ReleaseNoteKind::feature);
}

} // namespace
} // namespace tovrin
