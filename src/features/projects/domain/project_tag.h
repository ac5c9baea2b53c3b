#pragma once

#include "core/db/tables/project_tag_catalog_table.h"

#include <QString>

namespace tovrin {

// One entry of the project tag catalog, the one list of tags shared by all projects.
class ProjectTag {
public:
    struct Fields {
        // A random UUID, except for the starter tags, whose id is their name.
        QString id{};
        // Normalised: trimmed, lower case.
        QString name{};
        // Always the effective 32-bit ARGB colour, never the "derive from the name" form.
        quint32 colorValue = 0;
        qint64 sortOrder = 0;
    };

    ProjectTag() = default;
    explicit ProjectTag(Fields fields) : m_f(std::move(fields)) {}

    const QString &id() const { return m_f.id; }
    const QString &name() const { return m_f.name; }
    quint32 colorValue() const { return m_f.colorValue; }
    qint64 sortOrder() const { return m_f.sortOrder; }

    // Reads a catalog row; a stored colour with alpha 0 becomes the colour of the name.
    static ProjectTag fromRecord(const db::ProjectTagCatalogRecord &record);

    // One entry per id: two values with the same id are the same tag, whatever else they hold.
    friend bool operator==(const ProjectTag &a, const ProjectTag &b) { return a.m_f.id == b.m_f.id; }
    friend size_t qHash(const ProjectTag &tag, size_t seed = 0) { return qHash(tag.m_f.id, seed); }

private:
    Fields m_f;
};

} // namespace tovrin
