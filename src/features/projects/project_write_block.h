#pragma once

#include "features/projects/project_roles_snapshot.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tovrin {

// Why a project may only be viewed: the explanation shown above its content and the short
// refusal shown when a change is attempted.
struct WriteBlock {
    QString banner{};
    QString toast{};
    bool operator==(const WriteBlock &) const = default;
};

// The write block of one project, following the roles snapshot: nothing while the project may
// be changed.
class ProjectWriteBlock : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool blocked READ blocked NOTIFY changed)
    Q_PROPERTY(QString banner READ banner NOTIFY changed)
    Q_PROPERTY(QString toast READ toast NOTIFY changed)

public:
    static inline const QString kToast = QStringLiteral("View-only access — you cannot change this project");

    ProjectWriteBlock(QString projectId, std::shared_ptr<ProjectRolesSnapshot> roles, QObject *parent = nullptr);

    const std::optional<WriteBlock> &value() const { return m_value; }
    bool blocked() const { return m_value.has_value(); }
    QString banner() const { return m_value ? m_value->banner : QString(); }
    QString toast() const { return m_value ? m_value->toast : QString(); }

Q_SIGNALS:
    void changed();

private:
    void recompute();

    QString m_projectId;
    std::shared_ptr<ProjectRolesSnapshot> m_roles;
    std::optional<WriteBlock> m_value;
};

} // namespace tovrin
