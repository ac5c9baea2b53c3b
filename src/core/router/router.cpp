/*
 * Keeps a stack of root pages and, beside it, the match each tab currently shows. go() and
 * goBranch() reduce the stack to one page, while pushNamed() and pop() change its top; each change
 * passes through setPages(), which updates the model and then emits changed(). pageFor() chooses a
 * page's kind and key, and the model compares keys to decide which rows survive. Tabs are not rows
 * of the model: they are read through branches().
 */
#include "core/router/router.h"

#include "core/models/app_bootstrap.h"
#include "core/utils/app_logger.h"

namespace tovrin {
namespace {

// A number such as 7 becomes "7". A value with no string form becomes empty, which locationFor()
// refuses as a path parameter.
QMap<QString, QString> toStringMap(const QVariantMap &map) {
    QMap<QString, QString> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out.insert(it.key(), it.value().toString());
    return out;
}

} // namespace

const Provider<Router> routerProvider{QStringLiteral("routerProvider"), [](ProviderContainer &c) {
    // The flag is read once, when the router is built; a later change of it does not move the
    // router.
    const bool onboarded = c.read(appBootstrapProvider).onboardingComplete;
    return std::make_shared<Router>(onboarded ? QStringLiteral("/") : QStringLiteral("/onboarding"));
}};

int RouterPageModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pages.size()); }

QVariant RouterPageModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RouterPage &page = m_pages.at(index.row());
    switch (role) {
    case KeyRole: return page.key;
    case KindRole: return enumName(page.kind);
    case ScreenRole: return page.match.screen();
    case ArgumentsRole: return page.match.arguments;
    case LocationRole: return page.match.location;
    // The "not found" page has no route and gets the background.
    case BackgroundRole: return page.match.route ? page.match.route->background : true;
    default: return {};
    }
}

QHash<int, QByteArray> RouterPageModel::roleNames() const {
    return {{KeyRole, "pageKey"},       {KindRole, "kind"},         {ScreenRole, "screen"},
            {ArgumentsRole, "arguments"}, {LocationRole, "location"}, {BackgroundRole, "background"}};
}

void RouterPageModel::replace(const QList<RouterPage> &pages) {
    // Rows are kept as far as the keys agree from the bottom. Going from keys 1, 2, 3 to 1, 4
    // removes rows 1 and 2 and inserts a new row 1. A kept row also keeps its old RouterPage, even
    // when the new one carries another match.
    qsizetype keep = 0;
    while (keep < m_pages.size() && keep < pages.size() && m_pages[keep].key == pages[keep].key)
        ++keep;
    if (keep < m_pages.size()) {
        beginRemoveRows({}, int(keep), int(m_pages.size() - 1));
        m_pages.resize(keep);
        endRemoveRows();
    }
    if (keep < pages.size()) {
        beginInsertRows({}, int(keep), int(pages.size() - 1));
        for (qsizetype i = keep; i < pages.size(); ++i)
            m_pages.append(pages[i]);
        endInsertRows();
    }
}

Router::Router(const QString &initialLocation, QObject *parent) : QObject(parent) {
    // Every tab gets its first page up front, so branches() is complete and goBranch() works even
    // when the router starts on a page above the shell.
    for (int b = 0; b < RouteTable::branchCount; ++b)
        m_branches[size_t(b)] = RouteTable::match(RouteTable::branchPath(b));
    go(initialLocation);
}

QString Router::location() const {
    const auto &pages = m_pageModel.pages();
    if (pages.isEmpty())
        return {};
    const RouterPage &top = pages.last();
    // The shell's row may still hold the match it was added with, so the current tab's location is
    // taken from m_branches.
    return top.kind == RouterPage::Kind::Shell ? m_branches[size_t(m_currentBranch)].location : top.match.location;
}

QVariantList Router::branches() const {
    QVariantList list;
    for (const RouteMatch &m : m_branches)
        list.append(QVariantMap{{QStringLiteral("screen"), m.screen()},
                                {QStringLiteral("arguments"), m.arguments},
                                {QStringLiteral("location"), m.location}});
    return list;
}

RouterPage Router::pageFor(const RouteMatch &match) {
    RouterPage page;
    page.match = match;
    if (!match.found()) {
        page.kind = RouterPage::Kind::NotFound;
    } else if (match.branch() >= 0) {
        page.kind = RouterPage::Kind::Shell;
        // One shell for the router's life: tabs keep their pages across every navigation.
        for (const RouterPage &p : m_pageModel.pages())
            if (p.kind == RouterPage::Kind::Shell) {
                // The key is looked up in the pages still in the model, so pageFor() has to run
                // before setPages() replaces them.
                page.key = p.key;
                return page;
            }
    }
    // Keys are not reused for other pages, so pushing the same location twice gives two separate
    // rows.
    page.key = m_nextKey++;
    return page;
}

void Router::setPages(QList<RouterPage> pages) {
    // The model comes first, so that whoever handles changed() already reads the new location and
    // canPop.
    m_pageModel.replace(pages);
    emit changed();
}

void Router::go(const QString &location) {
    const RouteMatch match = RouteTable::match(location);
    // Only a tab's location touches the tab state: "/planner" is stored for tab 2 and makes it
    // current. Any other location leaves the tabs as they were.
    if (match.branch() >= 0) {
        m_branches[size_t(match.branch())] = match;
        m_currentBranch = match.branch();
    }
    setPages({pageFor(match)});
}

bool Router::pushNamed(const QString &name, const QMap<QString, QString> &pathParameters,
                       const QMap<QString, QString> &queryParameters) {
    const QString location = RouteTable::locationFor(name, pathParameters, queryParameters);
    if (location.isEmpty()) {
        AppLogger::warn(QStringLiteral("No route named \"") + name + QStringLiteral("\" with those parameters"));
        return false;
    }
    QList<RouterPage> pages = m_pageModel.pages();
    // The routes that have a name all lie above the shell, so this never adds a second shell.
    pages.append(pageFor(RouteTable::match(location)));
    setPages(pages);
    return true;
}

bool Router::pushNamed(const QString &name, const QVariantMap &pathParameters, const QVariantMap &queryParameters) {
    // The conversion selects the overload with string maps; passing the variant maps on would call
    // this method again.
    return pushNamed(name, toStringMap(pathParameters), toStringMap(queryParameters));
}

void Router::pop() {
    QList<RouterPage> pages = m_pageModel.pages();
    // The bottom page always stays, in line with canPop().
    if (pages.size() < 2)
        return;
    pages.removeLast();
    setPages(pages);
}

void Router::goBranch(int index, bool initialLocation) {
    if (index < 0 || index >= RouteTable::branchCount)
        return;
    if (initialLocation)
        m_branches[size_t(index)] = RouteTable::match(RouteTable::branchPath(index));
    m_currentBranch = index;
    // Pages above the shell are dropped: with the settings page open over the shell, only the
    // shell's row remains, under its old key.
    setPages({pageFor(m_branches[size_t(index)])});
}

} // namespace tovrin
