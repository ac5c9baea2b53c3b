#pragma once

#include "features/scopes/domain/roadmap_values.h"
#include "core/models/keyed_list_model.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace tovrin {

class PhaseAssigner;
class ProjectWriteBlock;
class ScopesNotifier;

// The state of the sheet that chooses the tasks of one phase: search, filters, the selection
// (seeded once from the tasks already in the phase), the checks a pick must pass and the save.
// Reads the project's tasks and roadmap from its roadmap state holder.
class PhaseTaskPicker : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString projectId READ projectId WRITE setProjectId NOTIFY changed)
    Q_PROPERTY(QString phaseId READ phaseId WRITE setPhaseId NOTIFY changed)
    Q_PROPERTY(QString phaseName READ phaseName NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    // "open", "closed" or "all".
    Q_PROPERTY(QString statusFilter READ statusFilter WRITE setStatusFilter NOTIFY changed)
    Q_PROPERTY(bool withoutPhaseOnly READ withoutPhaseOnly WRITE setWithoutPhaseOnly NOTIFY changed)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ saveLabel NOTIFY changed)
    // The line shown instead of an empty list.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // The roadmap's reads it picks from (a LoadState value).
    Q_PROPERTY(int loadState READ loadState NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    // taskId, title, key, done, selected, phaseLabel, inThisPhase.
    Q_PROPERTY(tovrin::KeyedListModel *rows READ rows CONSTANT)
public:
    explicit PhaseTaskPicker(QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    const QString &projectId() const { return m_projectId; }
    void setProjectId(const QString &id);
    const QString &phaseId() const { return m_phaseId; }
    void setPhaseId(const QString &id);
    QString phaseName() const;
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    QString statusFilter() const;
    void setStatusFilter(const QString &name);
    bool withoutPhaseOnly() const { return m_withoutPhaseOnly; }
    void setWithoutPhaseOnly(bool on);
    int selectedCount() const { return int(m_selection.size()); }
    QString saveLabel() const;
    QString emptyText() const;
    int loadState() const;
    // Reads the roadmap again.
    Q_INVOKABLE void retry();
    bool saving() const { return m_saving; }
    KeyedListModel *rows() { return &m_rows; }
    const QSet<QString> &selection() const { return m_selection; }

    // What picking the task asks for: {action: "deselect" | "select" | "refuse" | "confirm",
    // title, message}. Deselecting and plain selecting are applied at once; a refusal or a
    // confirmation is for the screen to show, which then calls select() when confirmed.
    Q_INVOKABLE QVariantMap toggle(const QString &taskId);
    Q_INVOKABLE void select(const QString &taskId);
    // Places every task whose membership differs, one after another; done(refusals) gets the
    // refusal texts (an empty list when all went through). The write block refuses the whole save.
    Q_INVOKABLE void save(const QJSValue &done = {});

    // The C++ form of save(): the refusals.
    QCoro::Task<QStringList> saveSelection();

signals:
    void changed();

private:
    void attach();
    void refresh();

    QString m_projectId;
    QString m_phaseId;
    QString m_query;
    PhaseTaskStatusFilter m_filter = PhaseTaskStatusFilter::open;
    bool m_withoutPhaseOnly = false;
    QSet<QString> m_selection;
    bool m_seeded = false;
    bool m_saving = false;
    bool m_complete = false;
    QPointer<ScopesNotifier> m_notifier;
    std::shared_ptr<PhaseAssigner> m_assigner;
    std::shared_ptr<ProjectWriteBlock> m_writeBlock;
    KeyedListModel m_rows;
};

} // namespace tovrin
