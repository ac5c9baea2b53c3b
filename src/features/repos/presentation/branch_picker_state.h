#pragma once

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
    // Rows: name, isDefault, isCurrent.
    Q_PROPERTY(QVariantList branches READ branches NOTIFY branchesChanged)
public:
    explicit BranchPickerState(QObject *parent = nullptr);

    ReposScreenState *screen() const { return m_screen; }
    void setScreen(ReposScreenState *screen);
    QString connectionId() const { return m_connectionId; }
    void setConnectionId(const QString &id);
    bool loading() const { return m_loading; }
    QVariantList branches() const { return m_branches; }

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
};

} // namespace tovrin
