#include "app/app_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>

using tovrin::test::AppFixture;

namespace {

struct Node {
    QString name;
    QAccessible::Role role;
    QAccessible::State state;
};

// Every node of the accessible tree below `iface` that has a name.
void collect(QAccessibleInterface *iface, QList<Node> &out, int depth = 0) {
    // A screen reader skips what is not shown, such as the tabs kept alive behind the current one.
    if (!iface || depth > 64 || iface->state().invisible)
        return;
    const QString name = iface->text(QAccessible::Name);
    if (!name.isEmpty())
        out.append({name, iface->role(), iface->state()});
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out, depth + 1);
}

QList<Node> treeOf(QQuickWindow *window) {
    QList<Node> nodes;
    collect(QAccessible::queryAccessibleInterface(window), nodes);
    return nodes;
}

const Node *findNode(const QList<Node> &nodes, const QString &name) {
    for (const Node &n : nodes)
        if (n.name == name)
            return &n;
    return nullptr;
}

// What a screen reader finds in the shell: the tabs as buttons by their labels with the current
// one selected, the rail's Account and Settings, and icon-only buttons named by their tooltips.
TEST(ShellAccessibility, TreeNamesRolesAndTheSelectedTab) {
    QAccessible::setActive(true);
    struct Layout {
        QSize size;
        bool rail;
    };
    for (const Layout layout : {Layout{{1280, 800}, true}, Layout{{600, 800}, false}}) {
        SCOPED_TRACE(layout.size.width());
        AppFixture f;
        ASSERT_TRUE(f.load(layout.size));
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("dashboard-screen"); }));
        f.router()->goBranch(1);
        ASSERT_TRUE(f.ui.waitFor([&] { return f.shows("projects-screen"); }));
        f.ui.settle(400);

        const QList<Node> nodes = treeOf(f.ui.window());
        for (const char *label : {"Home", "Projects", "Planner", "Focus", "Repos"}) {
            const Node *tab = findNode(nodes, QString::fromLatin1(label));
            ASSERT_NE(tab, nullptr) << label;
            EXPECT_EQ(tab->role, QAccessible::Button) << label;
            EXPECT_EQ(bool(tab->state.selected), QLatin1String(label) == QLatin1String("Projects")) << label;
        }
        for (const char *label : {"Account", "Settings"}) {
            const Node *entry = findNode(nodes, QString::fromLatin1(label));
            EXPECT_EQ(entry != nullptr, layout.rail) << label;
            if (entry) {
                EXPECT_EQ(entry->role, QAccessible::Button);
                EXPECT_FALSE(entry->state.selected);
            }
        }
        // The page header's icon-only refresh button, named by its tooltip.
        const Node *refresh = findNode(nodes, QStringLiteral("Refresh"));
        ASSERT_NE(refresh, nullptr);
        EXPECT_EQ(refresh->role, QAccessible::Button);
        if (layout.rail) {
            EXPECT_NE(findNode(nodes, QStringLiteral("Tovrin app icon")), nullptr);
        }
    }
}

} // namespace
