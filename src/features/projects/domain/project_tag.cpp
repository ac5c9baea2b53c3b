/*
 * Builds tag values from catalog rows, settling the colour once so that users of a tag never have
 * to derive it themselves.
 */
#include "features/projects/domain/project_tag.h"

#include "features/projects/domain/project_tag_usecases.h"

namespace tovrin {

ProjectTag ProjectTag::fromRecord(const db::ProjectTagCatalogRecord &record) {
    return ProjectTag({.id = record.id,
                       .name = record.name,
                       .colorValue = ProjectTagUsecases::effectiveColorValue(record.name, quint32(record.colorValue)),
                       .sortOrder = record.sortOrder});
}

} // namespace tovrin
