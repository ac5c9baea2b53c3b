#pragma once

#include "core/models/keyed_list_model.h"
#include "core/providers/provider_container.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tovrin {

// A project whose access ended but which stays on this device, read-only, because what only
// this device has of it could not be written to the folder for kept projects.
struct KeptProject {
    QString projectId;
    QString name;
    QString folder;
    bool operator==(const KeptProject &) const = default;
};

// The account page's lasting entries for such projects, until each has left the device. Rows
// (keyed by project id): "title" and "sentence". The teams feature fills it and answers
// "Try again".
class KeptProjects : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the sync status view")
    Q_PROPERTY(tovrin::KeyedListModel *entries READ entries CONSTANT)
public:
    explicit KeptProjects(QObject *parent = nullptr);

    void setProjects(QList<KeptProject> projects);
    const QList<KeptProject> &projects() const { return m_projects; }
    // What "Try again" runs: one more attempt at every entry.
    void setRetry(std::function<void()> retry) { m_retry = std::move(retry); }
    KeyedListModel *entries() { return &m_entries; }

    Q_INVOKABLE void tryAgain();

    static QString sentence(const KeptProject &project);

signals:
    void changed();

private:
    QList<KeptProject> m_projects;
    KeyedListModel m_entries;
    std::function<void()> m_retry;
};

extern const Provider<KeptProjects> keptProjectsProvider;

} // namespace tovrin
