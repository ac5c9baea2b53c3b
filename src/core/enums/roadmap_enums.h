#pragma once

#include "core/enums/enum_names.h"

namespace tovrin {

// Delivery status of a roadmap scope or phase (project_scopes.status, scope_phases.status).
enum class DeliveryStatus { planned, active, finished };
// Status of a version (versions.status).
enum class VersionStatus { planned, released };
// Kind of a release note entry (release_notes.kind).
enum class ReleaseNoteKind { feature, fix, chore };

template <> struct EnumNames<DeliveryStatus> {
    static constexpr std::string_view typeName = "DeliveryStatus";
    static constexpr std::array<std::string_view, 3> names{"planned", "active", "finished"};
};
template <> struct EnumNames<VersionStatus> {
    static constexpr std::string_view typeName = "VersionStatus";
    static constexpr std::array<std::string_view, 2> names{"planned", "released"};
};
template <> struct EnumNames<ReleaseNoteKind> {
    static constexpr std::string_view typeName = "ReleaseNoteKind";
    static constexpr std::array<std::string_view, 3> names{"feature", "fix", "chore"};
};

// Stored names that match no value read as the first value ("planned", "feature"): these
// columns accept any text, and the roadmap shows an unknown name as the default.
inline DeliveryStatus deliveryStatusFromStored(QStringView name) {
    return enumFromName<DeliveryStatus>(name).value_or(DeliveryStatus::planned);
}
inline VersionStatus versionStatusFromStored(QStringView name) {
    return enumFromName<VersionStatus>(name).value_or(VersionStatus::planned);
}
inline ReleaseNoteKind releaseNoteKindFromStored(QStringView name) {
    return enumFromName<ReleaseNoteKind>(name).value_or(ReleaseNoteKind::feature);
}

} // namespace tovrin
