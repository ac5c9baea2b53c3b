/*
 * Mirrors the list of kept projects into a keyed row model, one row per project, and passes a
 * retry request on to a callback set from outside.
 */
#include "core/sync/kept_projects.h"

namespace tovrin {

KeptProjects::KeptProjects(QObject *parent)
    : QObject(parent), m_entries({QByteArrayLiteral("title"), QByteArrayLiteral("sentence")}, QByteArrayLiteral("key")) {}

QString KeptProjects::sentence(const KeptProject &project) {
    return QStringLiteral("Your access to \u201C") + project.name +
           QStringLiteral("\u201D ended, but its unsynced changes and its files could not be kept in ") + project.folder +
           QStringLiteral(". It stays on this device, read-only, until they can be.");
}

void KeptProjects::setProjects(QList<KeptProject> projects) {
    // An equal list in the same order leaves the rows untouched and emits nothing.
    if (projects == m_projects)
        return;
    m_projects = std::move(projects);
    QList<KeyedListModel::Row> rows;
    for (const KeptProject &p : std::as_const(m_projects))
        rows.append({p.projectId, {p.name, sentence(p)}});
    m_entries.setRows(std::move(rows));
    emit changed();
}

void KeptProjects::tryAgain() {
    // Calling an empty std::function would throw, so without a callback this does nothing.
    if (m_retry)
        m_retry();
}

const Provider<KeptProjects> keptProjectsProvider{QStringLiteral("keptProjectsProvider"),
                                                  [](ProviderContainer &) { return std::make_shared<KeptProjects>(); }};

} // namespace tovrin
