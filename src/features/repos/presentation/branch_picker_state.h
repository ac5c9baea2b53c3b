#pragma once

#include "core/models/keyed_list_model.h"
#include "features/repos/presentation/repos_screen_state.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// The branch list of the branch sheet: read once the sheet is drawn, and dropped with the sheet,
// so a reply that comes after the sheet closed goes nowhere.
class BranchPickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tovrin::ReposScreenState *screen READ screen WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString connectionId READ connectionId WRITE setConnectionId NOTIFY screenChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY branchesChanged)
    // One row per branch, keyed by name: {name, isDefault, isCurrent} as its modelData.
    Q_PROPERTY(tovrin::KeyedListModel *branches READ branchModel CONSTANT)
public:
    explicit BranchPickerState(QObject *parent = nullptr);

    ReposScreenState *screen() const { return m_screen; }
    void setScreen(ReposScreenState *screen);
    QString connectionId() const { return m_connectionId; }
    void setConnectionId(const QString &id);
    bool loading() const { return m_loading; }
    QVariantList branches() const { return m_branches; }
    KeyedListModel *branchModel() { return &m_branchModel; }

    Q_INVOKABLE void load();
    QCoro::Task<> runLoad();

signals:
    void screenChanged();
    void branchesChanged();

private:
    QPointer<ReposScreenState> m_screen;
    QString m_connectionId;
    bool m_loading = true;
    bool m_started = false;
    QVariantList m_branches;
    KeyedListModel m_branchModel{{"modelData"}};
};

} // namespace tovrin
