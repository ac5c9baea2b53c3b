#pragma once

#include "core/enums/enum_names.h"
#include "core/providers/provider_container.h"
#include "core/router/route_table.h"

#include <QAbstractListModel>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace tovrin {

// One page of the root navigator: the shell, a page above it, or the "page not found" page.
struct RouterPage {
    enum class Kind { Shell, Page, NotFound };
    quint64 key = 0;
    Kind kind = Kind::Page;
    RouteMatch match;
};

// The page kind as the QML view reads it ("shell", "page", "notFound").
template <> struct EnumNames<RouterPage::Kind> {
    static constexpr std::string_view typeName = "RouterPage.Kind";
    static constexpr std::array<std::string_view, 3> names{"shell", "page", "notFound"};
};

// The root navigator's pages, bottom first, for the QML view. Rows change minimally, so pages
// that stay keep their state.
class RouterPageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the router")
public:
    enum Role { KeyRole = Qt::UserRole + 1, KindRole, ScreenRole, ArgumentsRole, LocationRole, BackgroundRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<RouterPage> &pages() const { return m_pages; }
    void replace(const QList<RouterPage> &pages);

private:
    QList<RouterPage> m_pages;
};

// The one router of the program: a shell of five tabs, each keeping its page while another tab
// is shown, and the pages pushed above the shell on the root navigator.
class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from the state container")
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY changed)
    Q_PROPERTY(QVariantList branches READ branches NOTIFY changed)
    Q_PROPERTY(bool canPop READ canPop NOTIFY changed)
    Q_PROPERTY(tovrin::RouterPageModel *pages READ pageModel CONSTANT)
public:
    explicit Router(const QString &initialLocation, QObject *parent = nullptr);

    // The location shown: the top page's, or the current tab's when the shell is on top.
    QString location() const;
    int currentBranch() const { return m_currentBranch; }
    // Per tab: {screen, arguments, location} of the page the tab shows.
    QVariantList branches() const;
    bool canPop() const { return m_pageModel.pages().size() > 1; }
    RouterPageModel *pageModel() { return &m_pageModel; }
    const QList<RouterPage> &pages() const { return m_pageModel.pages(); }
    const RouteMatch &branchMatch(int branch) const { return m_branches.at(size_t(branch)); }

    // Replaces every page by the location; a tab's location shows the shell on that tab.
    Q_INVOKABLE void go(const QString &location);
    // Adds the named route's page above the current one. False (and nothing changes) for an
    // unknown name or a missing path parameter.
    bool pushNamed(const QString &name, const QMap<QString, QString> &pathParameters,
                   const QMap<QString, QString> &queryParameters = {});
    Q_INVOKABLE bool pushNamed(const QString &name, const QVariantMap &pathParameters = {},
                               const QVariantMap &queryParameters = {});
    Q_INVOKABLE void pop();
    // Shows a tab where the user left it, or at its first page when `initialLocation` is set.
    Q_INVOKABLE void goBranch(int index, bool initialLocation = false);

signals:
    void changed();

private:
    RouterPage pageFor(const RouteMatch &match);
    void setPages(QList<RouterPage> pages);

    RouterPageModel m_pageModel;
    std::array<RouteMatch, RouteTable::branchCount> m_branches;
    int m_currentBranch = 0;
    quint64 m_nextKey = 1;
};

// The router, built on the first read from the onboarding flag of the start-up.
extern const Provider<Router> routerProvider;

} // namespace tovrin
