/*
 * Keeps one project's block in step with the roles snapshot, signalling only when the resulting
 * value differs.
 */
#include "features/projects/project_write_block.h"

namespace tovrin {

ProjectWriteBlock::ProjectWriteBlock(QString projectId, std::shared_ptr<ProjectRolesSnapshot> roles, QObject *parent)
    : QObject(parent), m_projectId(std::move(projectId)), m_roles(std::move(roles)) {
    connect(m_roles.get(), &ProjectRolesSnapshot::changed, this, &ProjectWriteBlock::recompute);
    // The connection reports later changes only, so the starting value is worked out here.
    recompute();
}

void ProjectWriteBlock::recompute() {
    std::optional<WriteBlock> next;
    if (const auto reason = m_roles->readOnlyReason(m_projectId))
        next = WriteBlock{*reason, m_roles->refusal(m_projectId).value_or(kToast)};
    if (next == m_value)
        return;
    m_value = std::move(next);
    Q_EMIT changed();
}

} // namespace tovrin
