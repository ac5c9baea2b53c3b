/*
 * Drives the projects screen through its window with clicks, keys and drags, and checks what it
 * shows against the notifier's state and the database file. A test usually stores its projects
 * first, then calls load(), then waits for an item or a state before it goes on, because reads and
 * writes end later than the action that starts them. Where nothing should happen, it waits until
 * the database is quiet and then checks that the old value still stands. Items are found by object
 * name, often with a project or tag id at its end.
 */
#include "projects_screen_fixture.h"
#include "support/accessible_tree.h"
#include "support/database_quiet.h"

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// GoogleTest makes a new fixture object for each TEST_F, so no test sees the window, container or
// toasts of another.
class ProjectsScreenTest : public ProjectsScreenFixture {};

TEST_F(ProjectsScreenTest, EmptyStateOffersTheEditorForANewProject) {
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return shown("projects-empty"); }));
    // Asks only that the banner exists in the window, not that it is visible.
    EXPECT_NE(ui->find("dashboard-sync-banner"), nullptr) << "the sync banner under its own key";
    ui->click("empty-state-action");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-editor-sheet"); }));
    EXPECT_EQ(text("sheet-title"), "New project");
    EXPECT_EQ(text("sheet-subtitle"), "Its key is taken from the name.");
    // With no name typed, the preview falls back to PRJ; once there is a name the key follows it,
    // as "Website" gives WBS in the editor test further down.
    EXPECT_EQ(text("project-editor-key-preview"), "Tasks will be keyed PRJ-1, PRJ-2 …");
}

TEST_F(ProjectsScreenTest, CardsGroupedByStatusWithTheirKeysAndTexts) {
    const Project web = create("Website", ProjectStatus::active, {"solo", "office"});
    const Project app = create("Mobile app", ProjectStatus::parked);
    const Project old = create("Old site", ProjectStatus::archived);
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(3));
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    EXPECT_FALSE(shown("project-card-" + app.id())) << "the status filter starts at Active";
    EXPECT_FALSE(shown("project-group-parked"));

    ui->click("project-status-filter-all");
    // The archived card is hidden while the filter stands at Active, so its coming into view tells
    // that All has taken effect. The group checks after it can then do without waits of their own.
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + old.id()); }));
    EXPECT_TRUE(shown("project-group-active") && shown("project-group-parked") && shown("project-group-archived"));
    // Items with different parents have y values that cannot be compared; mapped to the scene,
    // they can.
    const auto sceneY = [&](const QString &name) { return find(name)->mapToScene(QPointF(0, 0)).y(); };
    EXPECT_LT(sceneY("project-group-active"), sceneY("project-group-parked"));
    EXPECT_LT(sceneY("project-group-parked"), sceneY("project-group-archived"));
    EXPECT_EQ(text("project-key-" + web.id()), "WBS");
    EXPECT_EQ(text("project-task-summary-" + web.id()), "0 open · 0 complete");
    EXPECT_TRUE(shown("project-tag-solo") && shown("project-tag-office"));
    // Health items are named by their value and not by project, so these two checks tell that a
    // card of each kind is there, not which card it is.
    EXPECT_TRUE(shown("project-health-moving"));
    EXPECT_TRUE(shown("project-health-resting"));

    ui->click("project-status-filter-parked");
    // Both halves stand in one wait: the active card gone and the parked one there at the same
    // moment.
    ASSERT_TRUE(ui->waitFor([&] { return !shown("project-card-" + web.id()) && shown("project-card-" + app.id()); }));
    ui->click("project-status-filter-archived");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + old.id()); }));

    // The tag filter works together with the status filter, so All is chosen first. Under Parked
    // or Archived the website would be hidden by its status, and the check would say nothing about
    // tags.
    ui->click("project-status-filter-all");
    ui->click("project-tag-filter-solo");
    ASSERT_TRUE(ui->waitFor([&] { return !shown("project-card-" + app.id()) && shown("project-card-" + web.id()); }))
        << "a tag filter hides untagged projects";
    ui->click("project-tag-filter-all");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + app.id()); }));

    ui->click("project-card-" + web.id());
    EXPECT_EQ(router->location(), "/project/" + web.id()) << "a tap opens the project";
}

TEST_F(ProjectsScreenTest, BannerCountsEveryActiveProjectOverTheCap) {
    QList<Project> active;
    for (const char *name : {"Alpha", "Beta", "Gamma"})
        active.append(create(QString::fromLatin1(name)));
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(3));
    // A missing banner means something only when the reads that could bring it have ended and a
    // frame has followed. Checked earlier, it would pass merely because the count had not arrived.
    ASSERT_TRUE(waitForQuietDatabase(*database)) << "the screen's reads never ended";
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_FALSE(shown("wip-cap-banner")) << "three active projects are within the cap";
    // The fourth active project crosses the cap of three: 4 - 3 = 1 over. It is stored while the
    // screen is open, so the banner has to come from a live update and not from loading the
    // screen.
    create("Delta");
    ASSERT_TRUE(ui->waitFor([&] { return shown("wip-cap-banner"); }));
    EXPECT_EQ(text("wip-cap-banner-title"), "4 active, 1 over your cap");
    // A banner just shown is placed in its column at the next frame: until then it lies over the filters.
    ASSERT_TRUE(ui->waitForScreen());
    ui->click("project-status-filter-parked");
    ASSERT_TRUE(ui->waitFor([&] { return notifier().filterName() == QStringLiteral("parked"); }));
    // Under Parked the filtered list has no active project at all. A banner that counted the
    // filtered list would have gone by the end of these waits, so they come before the check that
    // it stays.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_TRUE(shown("wip-cap-banner")) << "counted whatever the status filter";
    EXPECT_EQ(text("wip-cap-banner-title"), "4 active, 1 over your cap");
}

// The part of an item that can be seen: its scene rectangle cut by each clipping ancestor's.
QRectF seenRect(QQuickItem *item) {
    QRectF seen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Climbs to the root and cuts by each ancestor that clips. Once the rectangle falls outside
    // one of them it becomes empty and stays empty, so a wholly hidden item comes back as an empty
    // rectangle.
    for (QQuickItem *a = item->parentItem(); a; a = a->parentItem())
        if (a->clip())
            seen &= a->mapRectToScene(QRectF(0, 0, a->width(), a->height()));
    return seen;
}

// Scrolled, the list stays inside its own area: its status filter and the cap banner pass under
// nothing above it (the tag chips, the title), and a tag chip takes a press at once.
TEST_F(ProjectsScreenTest, AScrolledListStaysBelowTheTagFilters) {
    // Four active projects are one over the cap and bring the banner, and the four parked ones
    // make the list long enough to scroll in a window 560 high.
    for (const char *name : {"Alpha", "Beta", "Gamma", "Delta"})
        create(QString::fromLatin1(name), ProjectStatus::active, {"solo"});
    for (const char *name : {"Epsilon", "Zeta", "Eta", "Theta"})
        create(QString::fromLatin1(name), ProjectStatus::parked);
    for (const int width : {900, 1400}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            // Each of the four rounds gets a new container and window over the same eight stored
            // projects, so the scroll position and the pressed chip of one round are not carried
            // into the next window.
            start();
            ASSERT_TRUE(load(width, dark, 560));
            ASSERT_TRUE(ui->waitFor([&] { return shown("wip-cap-banner") && shown("project-status-filter-all"); }));
            ui->click("project-status-filter-all");
            ASSERT_TRUE(ui->waitFor([&] { return shown("project-group-parked"); }));
            QQuickItem *list = find("project-list-scroll");
            ASSERT_TRUE(list);
            // A list view's content may begin at another y than 0, so the scroll target is counted
            // from originY and not from 0.
            const qreal top = list->property("originY").toReal();
            // The farthest the list can scroll. It has to exceed the 120 used below, or the list
            // would be pushed past its end and the positions would not be those a user can reach.
            const qreal room = list->property("contentHeight").toReal() - list->height();
            ASSERT_GT(room, 120) << "nothing to scroll";
            list->setProperty("contentY", top + 120);
            ASSERT_TRUE(ui->waitFor([&] { return find("project-status-filter-all")->mapToScene(QPointF(0, 0)).y() < list->mapToScene(QPointF(0, 0)).y(); }))
                << "the filter row did not scroll away";

            // The lower edge of the tag bar in scene coordinates; no visible part of a scrolled
            // item may begin above it. With the edge at 150, say, a row reaching from 130 to 170
            // passes only if the list cuts it to 150 and below.
            const qreal above = find("project-tag-filter-bar")->mapToScene(QPointF(0, find("project-tag-filter-bar")->height())).y();
            for (const char *name : {"project-status-filter-all", "project-status-filter-active", "wip-cap-banner"}) {
                const QRectF seen = seenRect(find(QString::fromLatin1(name)));
                EXPECT_TRUE(seen.isEmpty() || seen.top() >= above) << name << " drawn over the tag filters at " << seen.top();
            }
            ui->settle(100);
            ui->saveScreenshot(QStringLiteral("projects-scrolled-%1-%2").arg(width).arg(dark ? "dark" : "light"));

            // Pressed while the list is still scrolled. The check goes to the notifier's tag
            // filter and not to the look of the chip, so it holds only if the press really reached
            // the chip and not a row passing beneath it.
            ui->click("project-tag-filter-solo");
            EXPECT_TRUE(ui->waitFor([&] { return notifier().state().tagFilter.contains(QStringLiteral("solo")); }))
                << "the tag chip took no press";
        }
    }
}

TEST_F(ProjectsScreenTest, ActionsSheetOffersTheChangesThatApplyToTheStatus) {
    const Project web = create("Website");
    const Project app = create("Mobile app", ProjectStatus::parked);
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(2));
    ui->click("project-status-filter-all");

    // One round per project: the entries its status must offer, and the one that would change
    // nothing. An active project has no "activate", a parked one has no "park".
    struct Case {
        QString id;
        QStringList shownEntries;
        QString hiddenEntry;
    };
    const Case cases[] = {{web.id(), {"edit", "park", "archive", "delete"}, "activate"},
                          {app.id(), {"edit", "activate", "archive", "delete"}, "park"}};
    for (const Case &c : cases) {
        ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + c.id); }));
        ui->click(find("project-card-" + c.id), Qt::RightButton);
        ASSERT_TRUE(ui->waitFor([&] { return shown("project-actions-sheet"); }));
        for (const QString &entry : c.shownEntries)
            EXPECT_TRUE(shown("project-action-" + entry)) << entry.toStdString();
        EXPECT_FALSE(shown("project-action-" + c.hiddenEntry));
        EXPECT_TRUE(shown("project-actions-divider"));
        ui->click("sheet-close");
        // Waits until the sheet has left the item tree, not just until it is hidden. The entries
        // have the same object names for every project, so the next round could otherwise find
        // those of the sheet that is closing.
        ASSERT_TRUE(ui->waitFor([&] { return !find("project-actions-sheet"); }));
    }

    // Park closes the sheet, then the list moves the card to Parked.
    ui->click(find("project-card-" + web.id()), Qt::RightButton);
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-action-park"); }));
    ui->click("project-action-park");
    // The status is read from the notifier, so this wait ends only when the write has come back
    // into the state the screen is built from.
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().byId(web.id())->status() == ProjectStatus::parked; }));
    EXPECT_TRUE(ui->waitFor([&] { return !find("project-actions-sheet"); }));

    // Delete asks first; cancelling keeps the sheet and the project.
    ui->click(find("project-card-" + app.id()), Qt::RightButton);
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-action-delete"); }));
    ui->click("project-action-delete");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    EXPECT_EQ(text("vask-dialog-title"), "Delete Mobile app?");
    EXPECT_EQ(text("vask-dialog-message"), "Its tasks, subtasks and planned time go with it. This cannot be undone.");
    ui->click("vask-confirm-cancel");
    ASSERT_TRUE(ui->waitFor([&] { return !find("vask-confirm-dialog"); }));
    EXPECT_TRUE(shown("project-actions-sheet"));
    // The sheet is still open after the cancelled dialog, so Delete can be pressed again without
    // another right click.
    ui->click("project-action-delete");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-accept"); }));
    ui->click("vask-confirm-accept");
    // Of the two projects, only the parked one was deleted, so the wait is for exactly one.
    ASSERT_TRUE(waitProjects(1));
    EXPECT_TRUE(ui->waitFor([&] { return !find("project-actions-sheet"); }));
}

// "Edit" from a card's actions, by keyboard: the editor opens with its name field holding the
// keyboard (the actions sheet closing under it leaves it there), and closing the editor gives it
// back to the card.
TEST_F(ProjectsScreenTest, EditFromTheActionsByKeyboardOpensTheEditorOnItsName) {
    const Project web = create("Website");
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    ASSERT_TRUE(ui->waitForScreen());
    QQuickItem *card = find("project-card-" + web.id());
    // The Menu key goes to the item that holds the keyboard, so the card needs the focus first.
    // The card is also where the focus must return at the end.
    card->forceActiveFocus(Qt::TabFocusReason);
    ui->pressKey(Qt::Key_Menu);
    ASSERT_TRUE(ui->waitForOpenSheet("project-action-edit"));
    // Walks to the entry with Tab as a user would, wherever the sheet puts the focus first. The
    // limit of six turns an entry that Tab never reaches into a failed assertion instead of an
    // endless loop.
    for (int i = 0; i < 6 && !find("project-action-edit")->hasActiveFocus(); ++i)
        ui->pressKey(Qt::Key_Tab);
    ASSERT_TRUE(find("project-action-edit")->hasActiveFocus());
    ui->pressKey(Qt::Key_Return);
    ASSERT_TRUE(ui->waitFor([&] { return !find("project-actions-sheet") && shown("project-editor-sheet"); }));
    // The focus is read only after another frame, so that a sheet which gives it away late, as it
    // closes, has had its chance to do so.
    ASSERT_TRUE(ui->waitForScreen());
    QQuickItem *now = ui->window()->activeFocusItem();
    EXPECT_EQ(now ? now->objectName() : QString(), QStringLiteral("project-editor-name-input"));
    ui->pressKey(Qt::Key_Escape);
    ASSERT_TRUE(ui->waitFor([&] { return !find("project-editor-sheet"); }));
    ASSERT_TRUE(ui->waitForScreen());
    now = ui->window()->activeFocusItem();
    // Only for the failure text: the focused item may have no object name, so the nearest ancestor
    // that has one tells where the keyboard went.
    QString where = QStringLiteral("nothing");
    for (QQuickItem *at = now; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty()) {
            where = at->objectName();
            break;
        }
    }
    // Compares the items themselves, so the card must have lived through both sheets. A list that
    // built its cards anew would fail here, even with the focus on a card for the same project.
    EXPECT_EQ(now, card) << where.toStdString() << " " << (now ? now->metaObject()->className() : "");
}

TEST_F(ProjectsScreenTest, ViewOnlyProjectLocksEveryEntry) {
    const Project web = create("Website");
    // The role goes into the current container, and before load(), so the screen meets the project
    // as view-only from the start. A start() in between would replace the container that was given
    // the role.
    container->read(projectRolesSnapshotProvider).setRoles(ProjectRoles{{web.id(), ProjectRole::viewer}});
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    ui->click(find("project-card-" + web.id()), Qt::RightButton);
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-action-archive"); }));
    ui->click("project-action-archive");
    ASSERT_TRUE(ui->waitFor([&] { return toast() == "View-only access — you cannot change this project"; }))
        << "the locked entry did not say why";
    // The toast alone does not show that nothing was written. An archive write that was still
    // queued would change the status only later, so the queue has to run empty before the status
    // is read.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(notifier().state().byId(web.id())->status(), ProjectStatus::active);
    EXPECT_TRUE(shown("project-actions-sheet"));

    // The keyboard reaches a locked entry too (Tab, then Enter or Space): it only says why.
    QQuickItem *archive = find("project-action-archive");
    ASSERT_TRUE(archive);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // Focus is set again for each key, so Space is tried from the same place whatever Return
        // did to it.
        archive->forceActiveFocus(Qt::TabFocusReason);
        // Every refusal here has the same text, so the text cannot tell a new toast from the last
        // one, but the serial can. If the click left it at 1, Return has to bring it to 2 or more,
        // and Space has to raise it again.
        const int serial = toastSerial();
        QTest::keyClick(ui->window(), key);
        // The refusal's toast shows the key was taken; a write it had asked for would be queued by then.
        ASSERT_TRUE(ui->waitFor([&] { return toastSerial() > serial; })) << "the key reached nothing";
        ASSERT_TRUE(waitForQuietDatabase(*database));
        EXPECT_EQ(notifier().state().byId(web.id())->status(), ProjectStatus::active);
    }
    EXPECT_TRUE(shown("project-actions-sheet"));
    EXPECT_EQ(toast(), "View-only access — you cannot change this project");
}

TEST_F(ProjectsScreenTest, SharedProjectsAreMarkedAndOnlyTheirOwnerDeletesThem) {
    const Project web = create("Website");
    const Project shop = create("Shop");
    const Project docs = create("Docs");
    const Project home = create("Home");
    // Home gets no entry, which makes it the plain case: no mark on its card and nothing added to
    // its accessible name.
    container->read(projectRolesSnapshotProvider)
        .setRoles(ProjectRoles{{web.id(), ProjectRole::maintainer}, {shop.id(), ProjectRole::owner}, {docs.id(), ProjectRole::viewer}});
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    const struct {
        Project project;
        const char *mark; // nothing: not marked
    } marks[] = {{web, "SHARED"}, {shop, "SHARED"}, {docs, "VIEW ONLY"}, {home, nullptr}};
    for (const auto &m : marks) {
        SCOPED_TRACE(m.project.name().toStdString());
        // Checked in both directions: a marked project must show its access item, and one without
        // a mark must not.
        EXPECT_EQ(shown("project-access-" + m.project.id()), m.mark != nullptr);
        QQuickItem *card = find("project-card-" + m.project.id());
        // Accessible is an attached type, so the property's name can be resolved only with a QML
        // context that knows it; the card's own is passed for that.
        const QString name = QQmlProperty(card, "Accessible.name", qmlContext(card)).read().toString();
        const QString expected = m.project.name() + ", " + m.project.key();
        // The mark is in capitals on the card but not in the accessible name. A shared project
        // with the key WBS reads "Website, WBS, Shared", while one without a role stops after the
        // key.
        EXPECT_EQ(name, m.mark ? expected + ", " + (QString::fromLatin1(m.mark) == "SHARED" ? "Shared" : "View only") : expected);
    }

    ui->click(find("project-card-" + web.id()), Qt::RightButton);
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-action-delete"); }));
    // A maintainer sees the reason under the entry before pressing it, and the same text comes
    // back as the toast when it is pressed all the same.
    EXPECT_EQ(find("project-action-delete")->property("subtitle").toString(), TeamUsecases::kOwnerDeletes);
    ui->click("project-action-delete");
    ASSERT_TRUE(ui->waitFor([&] { return toast() == TeamUsecases::kOwnerDeletes; }));
    // Both waits come before checks for something absent: the first gives a delete time to reach
    // the file, the second gives a dialog a frame in which to appear.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_TRUE(notifier().state().byId(web.id()).has_value());
    EXPECT_FALSE(shown("vask-confirm-accept")) << "no confirmation is offered";
}

// In reorder mode, as in the list, each card's key stands after its name, never over it.
TEST_F(ProjectsScreenTest, ReorderCardsSetTheKeyAfterTheName) {
    const QList<Project> projects{create("Shared Plan"), create("Bob own"), create("A much longer project name")};
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(3));
    ui->click("projects-reorder-button");
    // Waits for the last project's handle, which exists only in reorder mode, before the rows are
    // measured.
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-drag-handle-" + projects.last().id()); }));
    ui->settle(200);
    for (const Project &p : projects) {
        SCOPED_TRACE(p.name().toStdString());
        QQuickItem *row = find("reorder-project-" + p.id());
        ASSERT_TRUE(row);
        // The key is looked for inside its own row, so an item of the same name elsewhere in the
        // window cannot be taken for it. The walk goes level by level: children join the end of
        // the queue while items are taken from its front, and it stops at the first match.
        QQuickItem *key = nullptr;
        QList<QQuickItem *> todo{row};
        while (!todo.isEmpty() && !key) {
            QQuickItem *item = todo.takeFirst();
            if (item->objectName() == "project-key-" + p.id())
                key = item;
            todo.append(item->childItems());
        }
        ASSERT_TRUE(key);
        // Relies on the card's structure: the name is the first child of the item that holds the
        // key. If that order changes, the next two checks catch it, as the item found must not be
        // the key and must carry the project's name.
        QQuickItem *name = key->parentItem()->childItems().first();
        ASSERT_NE(name, key);
        EXPECT_EQ(QQmlProperty::read(name, "text").toString(), p.name());
        // A name squeezed to no width would pass the position check too, so it has to take up some
        // room.
        EXPECT_GT(name->width(), 0);
        // The right end of the name is mapped, not its left: a name at x 60 that is 90 wide ends
        // at 150, so the key may start at 150 or later.
        EXPECT_GE(key->mapToScene(QPointF(0, 0)).x(), name->mapToScene(QPointF(name->width(), 0)).x())
            << "the key starts where the name ends";
    }
}

TEST_F(ProjectsScreenTest, ReorderDragReportsTheConventionAndTheOrderSurvivesARestart) {
    const Project a = create("Alpha");
    const Project b = create("Beta");
    const Project c = create("Gamma");
    ASSERT_TRUE(load(720));
    ASSERT_TRUE(waitProjects(3));
    ui->click("projects-reorder-button");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-reorder-hint"); }));
    EXPECT_EQ(text("project-reorder-hint"), "Drag active projects into your priority order.");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-drag-handle-" + c.id()); }));
    ui->settle(400);
    // Both rows are needed for the length of the drag: the distance between their tops, half a row
    // more and 10 to spare. With rows 60 high whose tops are 140 apart, that is 140 + 30 + 10 =
    // 180, past the middle of the last row.
    QQuickItem *first = find("reorder-project-" + a.id());
    QQuickItem *last = find("reorder-project-" + c.id());
    ASSERT_TRUE(first && last);
    // Dragging the first of three below the last reports 0 and 2.
    drag(find("project-drag-handle-" + a.id()), int(last->y() - first->y() + last->height() / 2 + 10));
    // Moving place 0 to place 2 shifts the others up by one: Beta goes from 1 to 0, Gamma from 2
    // to 1. All three stand in one wait, so an order that is only partly written does not pass.
    ASSERT_TRUE(ui->waitFor([&] {
        const auto &s = notifier().state();
        return s.byId(a.id())->sortOrder() == 2 && s.byId(b.id())->sortOrder() == 0 && s.byId(c.id())->sortOrder() == 1;
    })) << "Beta, Gamma, Alpha";
    // A drop on its own place reports nothing: a drag past the drag threshold, still inside its row.
    const QDateTime stamped = notifier().state().byId(b.id())->updatedAt();
    // Time for the rows to come to rest after the first drop, so that the next press meets Beta's
    // handle at its new place.
    ui->settle(300);
    drag(find("project-drag-handle-" + b.id()), 14);
    // A drop reports its move as it ends, so a write it asked for would be queued by now.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    // The time stamp is compared and not the order, because writing the same order once more would
    // leave the order looking untouched.
    EXPECT_EQ(notifier().state().byId(b.id())->updatedAt(), stamped);

    ui->click("projects-reorder-button");
    EXPECT_FALSE(notifier().state().isReordering);
    EXPECT_EQ(notifier().filterName(), "active");

    restart();
    ASSERT_TRUE(waitProjects(3));
    // The container is new, so this order can come only from the file. Comparing the whole list
    // shows that the projects are also listed by the stored order and not by name or by creation.
    QStringList order;
    for (const Project &p : notifier().state().projects)
        order.append(p.name());
    EXPECT_EQ(order, QStringList({"Beta", "Gamma", "Alpha"}));
}

TEST_F(ProjectsScreenTest, ProjectCreatedInTheWindowIsStoredAndFiledForSync) {
    ASSERT_TRUE(load());
    ui->click("projects-new-button");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-editor-name-input"); }));
    // Submitted with no name: the editor stays open and puts the error under the field, so the
    // same sheet is used for the rest of the test.
    ui->click("project-editor-submit");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-text-field-error"); }));
    EXPECT_EQ(text("vask-text-field-error"), "A name is required");

    typeInto("project-editor-name", "Website");
    EXPECT_EQ(text("project-editor-key-preview"), "Tasks will be keyed WBS-1, WBS-2 …");
    // The outer spaces go, the capitals are lowered and the inner space stays: "  Side Gig "
    // becomes "side gig", which is also part of the tag item's object name.
    typeInto("project-editor-new-tag", "  Side Gig ");
    ui->click("project-editor-add-tag");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-editor-tag-side gig"); }));
    EXPECT_EQ(text("project-editor-new-tag-input"), "");
    // 31 characters, one more than the limit of 30, is the shortest name that is refused for its
    // length.
    typeInto("project-editor-new-tag", QString(31, QLatin1Char('x')));
    ui->click("project-editor-add-tag");
    ASSERT_TRUE(ui->waitFor([&] { return toast() == "Use 30 characters or fewer"; }));
    EXPECT_EQ(text("project-editor-new-tag-input"), QString(31, QLatin1Char('x'))) << "a refused name stays";
    ui->click("project-editor-color-8");
    // The refused name is still in the tag field at this point. It must not be stored with the
    // project, which is why the last check expects a set with "side gig" alone.
    ui->click("project-editor-submit");
    ASSERT_TRUE(waitProjects(1));
    ASSERT_TRUE(ui->waitFor([&] { return !find("project-editor-sheet"); }));

    const Project stored = notifier().state().projects.first();
    EXPECT_EQ(stored.key(), "WBS");
    // The colour that belongs to the choice pressed above, as opaque ARGB: the leading FF is the
    // alpha.
    EXPECT_EQ(stored.colorValue(), 0xFFEF4444u);
    // A rev ahead of synced_rev marks a row that has changed since it was last synced. Exactly one
    // is expected, so a second entry under the same id would fail as well.
    EXPECT_EQ(count(*database, QStringLiteral("SELECT COUNT(*) FROM sync_registry WHERE client_id = ? AND rev > synced_rev"),
                    {stored.id()}),
              1)
        << "its change waits for the next sync";
    restart();
    ASSERT_TRUE(waitProjects(1));
    // The same id after a restart shows that the project came back from the file and was not made
    // anew.
    EXPECT_EQ(notifier().state().projects.first().id(), stored.id());
    // The tags come by a read of their own, which may land after the projects.
    ui->waitFor([&] { return !notifier().state().tagsFor(stored.id()).isEmpty(); });
    EXPECT_EQ(notifier().state().tagsFor(stored.id()), QSet<QString>{"side gig"});
}

// A name the catalog refuses is told under the field it was typed in, and stays there to mend.
TEST_F(ProjectsScreenTest, TagManagerTellsWhyANewNameIsRefused) {
    // One way of refusing a name: by Enter or by the Add button, at a given window width and
    // theme. `how` only labels the round in a failure.
    struct Case {
        const char *how;
        bool byEnter;
        int width;
        bool dark;
    };
    const QString tooLong = QStringLiteral("a name for a tag that runs to 39 chars.");
    // Pins the length the rest of the test builds on: 39 is over the limit of 30, and the 38 left
    // after one Backspace is over it too.
    ASSERT_EQ(tooLong.size(), 39);
    create("Website", ProjectStatus::active, {"solo"});
    for (const Case &c : {Case{"enter", true, 719, false}, Case{"add", false, 720, true}, Case{"enter", true, 1200, true}}) {
        SCOPED_TRACE(c.how);
        // The rounds share one window and container; load() alone opens the screen again, at the
        // next size and theme. What a round leaves in the tag catalog is therefore met by the next
        // one.
        ASSERT_TRUE(load(c.width, c.dark));
        // Three entries are there before any is added, though the project carries only one tag.
        // The tag added later in the round is deleted at its end, or this wait would fail in the
        // next.
        ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 3; }));
        ui->click("project-tag-manager-button");
        ASSERT_TRUE(ui->waitForOpenSheet("project-tag-new"));
        typeInto("project-tag-new", tooLong);
        if (c.byEnter)
            ui->pressKey(Qt::Key_Return);
        else
            ui->click("project-tag-add");
        QQuickItem *field = find("project-tag-new");
        ASSERT_TRUE(ui->waitFor([&] { return !QQmlProperty::read(field, "errorText").toString().isEmpty(); }));
        EXPECT_EQ(QQmlProperty::read(field, "errorText").toString(), "Use 30 characters or fewer");
        EXPECT_EQ(text("project-tag-new-input"), tooLong) << "the typed name stays";
        // A refused name must not reach the catalog, so the count stays at the three it started
        // with.
        EXPECT_EQ(notifier().state().tagCatalog.size(), 3);
        ASSERT_TRUE(ui->waitForScreen());
        ui->saveScreenshot(QStringLiteral("project-tags-refused-%1%2").arg(c.width).arg(c.dark ? "-dark" : ""));

        // Typing again takes the refusal away; a name that fits is added.
        find("project-tag-new-input")->forceActiveFocus();
        // The 38 characters that remain are still too many, yet the message goes: an edit clears
        // it, and the length is judged again only when the name is added.
        ui->pressKey(Qt::Key_Backspace);
        EXPECT_EQ(QQmlProperty::read(field, "errorText").toString(), QString());
        typeInto("project-tag-new", QStringLiteral("Short"));
        // The name fits now and is stored in lower case, as "short". The field empties and the
        // catalog grows from 3 to 4.
        ui->pressKey(Qt::Key_Return);
        ASSERT_TRUE(ui->waitFor([&] { return text("project-tag-new-input").isEmpty(); }));
        EXPECT_EQ(QQmlProperty::read(field, "errorText").toString(), QString());
        ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 4; }));
        for (const ProjectTag &tag : notifier().state().tagCatalog)
            if (tag.name() == QStringLiteral("short"))
                await(service().deleteTag(tag.id()));
    }
}

TEST_F(ProjectsScreenTest, TagManagerAddsRenamesRevertsDeletesAndReorders) {
    const Project web = create("Website", ProjectStatus::active, {"solo"});
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(1));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 3; }));
    ui->click("project-tag-manager-button");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-tag-manager-sheet"); }));
    EXPECT_EQ(text("sheet-title"), "Project tags");
    EXPECT_EQ(text("sheet-subtitle"), "Shared across every project.");
    EXPECT_EQ(text("project-tag-usage-solo"), "1 project");
    EXPECT_EQ(text("project-tag-usage-office"), "Not used");

    // Add: blanks do nothing; a new name clears the field; an existing one in other case too.
    typeInto("project-tag-new", "   ");
    ui->click("project-tag-add");
    // A blank name gives no change to wait for. Once the database is quiet, a tag that had been
    // written would be there to count.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    EXPECT_EQ(notifier().state().tagCatalog.size(), 3);
    typeInto("project-tag-new", "Client");
    ui->click("project-tag-add");
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 4; }));
    ASSERT_TRUE(ui->waitFor([&] { return text("project-tag-new-input").isEmpty(); }));
    // A copy, kept for its id. Its name stays "client" even after the entry is renamed to
    // "agency", so later checks ask the state or the field for the name.
    const ProjectTag client = notifier().state().tagCatalog.last();
    EXPECT_EQ(client.name(), "client");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-tag-manager-" + client.id()); }));

    // Rename on leaving the field; clearing it, or taking another entry's name, reverts.
    QQuickItem *nameField = find("project-tag-name-" + client.id());
    ASSERT_TRUE(nameField);
    nameField->forceActiveFocus();
    QQmlProperty::write(nameField, "text", QString());
    ui->typeText("Agency");
    // Moving the focus to another field of the sheet is what ends the edit; no key or button
    // confirms a rename here.
    find("project-tag-new-input")->forceActiveFocus();
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.last().name() == "agency"; }));
    ASSERT_TRUE(ui->waitFor([&] { return text("project-tag-name-" + client.id()) == "agency"; }));
    // The empty name and "Solo" are both turned down. The second differs from the stored "solo"
    // only in its capital, so names are compared without regard to case.
    for (const QString &typed : {QString(), QStringLiteral("Solo")}) {
        nameField->forceActiveFocus();
        QQmlProperty::write(nameField, "text", typed);
        find("project-tag-new-input")->forceActiveFocus();
        // The field holds the typed text when the focus leaves it, and that is never "agency", so
        // the wait ends only once the stored name has been put back.
        ASSERT_TRUE(ui->waitFor([&] { return text("project-tag-name-" + client.id()) == "agency"; }))
            << typed.toStdString() << " falls back to the stored name";
    }
    // A refused name is told, not only undone.
    for (const QString &typed : {QStringLiteral("Solo"), QStringLiteral("a name for a tag that runs to 39 chars.")}) {
        // Emptied for each name: the loop above tried "Solo" too, and its toast would otherwise
        // satisfy the wait before this round had told anything.
        toasts->shown.clear();
        nameField->forceActiveFocus();
        QQmlProperty::write(nameField, "text", typed);
        find("project-tag-new-input")->forceActiveFocus();
        // The message repeats the name as it was typed, "Solo", and not the stored spelling.
        const QString told = typed == QStringLiteral("Solo") ? QStringLiteral("A tag called \"Solo\" already exists")
                                                            : QStringLiteral("Use 30 characters or fewer");
        ASSERT_TRUE(ui->waitFor([&] {
            return std::ranges::any_of(toasts->shown, [&](const auto &t) { return t.first == ToastSink::Kind::Error && t.second == told; });
        })) << typed.toStdString();
        ASSERT_TRUE(ui->waitFor([&] { return text("project-tag-name-" + client.id()) == "agency"; }));
    }

    // Delete asks with the usage.
    ui->click("project-tag-delete-solo");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    EXPECT_EQ(text("vask-dialog-title"), "Delete solo?");
    // The count is the usage shown in the row: Website carries solo, so it reads 1 project. A tag
    // without projects, such as office, gets the shorter text further down.
    EXPECT_EQ(text("vask-dialog-message"), "It comes off 1 project. The projects themselves are not touched.");
    ui->click("vask-confirm-cancel");
    ASSERT_TRUE(ui->waitFor([&] { return !find("vask-confirm-dialog"); }));
    ui->click("project-tag-delete-office");
    ASSERT_TRUE(ui->waitFor([&] { return shown("vask-confirm-dialog"); }));
    EXPECT_EQ(text("vask-dialog-message"), "Nothing is using it.");
    ui->click("vask-confirm-accept");
    // Four entries less the deleted office leave three, while solo, whose dialog was cancelled, is
    // still on the project.
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 3; }));
    EXPECT_TRUE(notifier().state().tagsFor(web.id()).contains("solo"));

    // Drag the first row below the last: it becomes the last.
    ui->settle(300);
    // A copy from before the drag, as the state's own list changes with it. Of places 0, 1 and 2
    // the first moves to 2, so the entry that was at 1 must lead the list afterwards.
    const QList<ProjectTag> before = notifier().state().tagCatalog;
    QQuickItem *firstRow = find("project-tag-manager-" + before.first().id());
    QQuickItem *lastRow = find("project-tag-manager-" + before.last().id());
    ASSERT_TRUE(firstRow && lastRow);
    // Measured as for the project rows: the distance between the two tops, half a row more and a
    // little to spare, which carries the row past the middle of the last one.
    drag(find("project-tag-handle-" + before.first().id()),
         int(lastRow->y() - firstRow->y() + lastRow->height() / 2 + 6));
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.last().id() == before.first().id(); }));
    EXPECT_EQ(notifier().state().tagCatalog.first().id(), before.at(1).id());
}

TEST_F(ProjectsScreenTest, AListThatCannotBeReadSaysSoAndTryAgainReadsItAgain) {
    const Project web = create("Website");
    // The table is out of reach while the screen starts: the projects cannot be read.
    exec(*database, QStringLiteral("ALTER TABLE projects RENAME TO projects_away"));
    for (const bool dark : {false, true}) {
        for (const int width : {719, 720, 1200}) {
            // Only the window is new in each round. The container and the open database, with its
            // table renamed, stay as they are, so each width and theme meets the same failing
            // read.
            ui = std::make_unique<QmlHarness>();
            installContainer(ui->engine(), &ui->engine(), *container);
            // load() succeeds here although the projects cannot be read: it waits only until the
            // state is no longer "loading", and an error ends that as well.
            ASSERT_TRUE(load(width, dark));
            ASSERT_TRUE(ui->waitFor([&] { return shown("projects-error"); }));
            EXPECT_FALSE(find("projects-empty")) << "not \"No projects yet\"";
            // The button is looked up under the error item because the "no projects" state has one
            // with the same object name; its label tells the two apart.
            EXPECT_EQ(QQmlProperty::read(find("projects-error")->findChild<QQuickItem *>("empty-state-action"), "label").toString(), "Try again");
            ui->settle(300);
            ui->saveScreenshot(QStringLiteral("projects-error-%1-%2").arg(width).arg(dark ? "dark" : "light"));
        }
    }

    // The table is back, but the window and the container are still those of the failed read, so
    // it is the button that has to bring the project onto the screen.
    exec(*database, QStringLiteral("ALTER TABLE projects_away RENAME TO projects"));
    ui->click("empty-state-action");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    EXPECT_FALSE(find("projects-error"));
}

// A card's counts, health or tags that cannot be read (a value of the wrong type in one cell, a
// session that ends before it starts) are named above the list, each alone when only it failed,
// never shown as "0 open" or as no tags, while what was read stays on the card; Try again with
// the value back shows them.
TEST_F(ProjectsScreenTest, TheCompactErrorNamesWhatCouldNotBeRead) {
    const Project web = create("Website", ProjectStatus::active, {"solo"});
    exec(*database, QStringLiteral("INSERT INTO tasks (id, project_id, number, key_suffix, title, status, priority, path, "
                                   "created_at, updated_at) VALUES ('t1', ?, 7, 'abc', 'Task', 'todo', 'none', '/', 0, 0)"),
         {web.id()});
    // A session of 600, from 6000 to 6600. The broken variant ends it at 5940, which is 60 before
    // its start.
    exec(*database, QStringLiteral("INSERT INTO work_sessions (id, project_id, started_at, ended_at) VALUES ('s1', ?, 6000, 6600)"),
         {web.id()});
    // Text that is not a number. SQLite can keep such a value in a single cell of a numeric
    // column, so the query still runs and it is the reading of the row that fails.
    const QString brokenCount = QStringLiteral("UPDATE tasks SET number = 'seven'");
    // The same bytes as the name, but typed as a blob, so only the type of the cell is wrong.
    const QString brokenTag = QStringLiteral("UPDATE project_tags SET name = CAST('solo' AS BLOB)");
    const QString brokenSession = QStringLiteral("UPDATE work_sessions SET ended_at = 5940");
    // Which of the four words the card carries does not matter to these cases, only whether it
    // carries one.
    const auto healthShown = [&] {
        for (const char *health : {"moving", "slowing", "stalled", "resting"})
            if (shown(QStringLiteral("project-health-") + QString::fromLatin1(health)))
                return true;
        return false;
    };
    // Health rests on both the tasks and the sessions, so it disappears when either cannot be
    // read, while the counts need only the tasks. A broken session thus gives true and false, a
    // broken task number false and false, and a broken tag leaves both in place.
    const struct {
        const char *what;
        QStringList breaking;
        const char *title;
        bool countsShown;
        bool healthShown;
    } cases[] = {
        {"a task number", {brokenCount}, "Task counts could not be read", false, false},
        {"a tag name", {brokenTag}, "Tags could not be read", true, true},
        {"both", {brokenCount, brokenTag}, "Task counts and tags could not be read", false, false},
        {"a session", {brokenSession}, "Focus sessions could not be read", true, false},
        {"a session and a tag", {brokenSession, brokenTag}, "Focus sessions and tags could not be read", true, false},
        {"all three", {brokenCount, brokenSession, brokenTag}, "Task counts, focus sessions and tags could not be read",
         false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &sql : c.breaking)
            exec(*database, sql);
        // The cells are broken before this, so the first reads of the new container already meet
        // them and nothing read earlier can stand in.
        start();
        ASSERT_TRUE(load());
        ASSERT_TRUE(ui->waitFor([&] { return shown("project-details-load") && shown("project-card-" + web.id()); }));
        // The reads fail one by one: the title names them all only once every one has ended.
        ASSERT_TRUE(waitForQuietDatabase(*database));
        ASSERT_TRUE(ui->waitForScreen());
        QQuickItem *state = find("project-details-load");
        EXPECT_EQ(QQmlProperty::read(state, "errorTitle").toString(), QString::fromLatin1(c.title));
        // The summary must be absent, not "0 open", when the tasks could not be read; with the
        // tasks read it counts the one that was inserted.
        EXPECT_EQ(shown("project-task-summary-" + web.id()), c.countsShown) << "no count stands for tasks nobody could read";
        if (c.countsShown) {
            EXPECT_EQ(text("project-task-summary-" + web.id()), "1 open · 0 complete");
        }
        EXPECT_EQ(healthShown(), c.healthShown) << "no health stands for work nobody could read";
        EXPECT_TRUE(shown("project-tag-solo") || c.breaking.contains(brokenTag)) << "the tags read are shown";

        // All three cells are set back in each round, broken or not, so that each case starts from
        // good values and breaks only what it lists.
        exec(*database, QStringLiteral("UPDATE tasks SET number = 7"));
        exec(*database, QStringLiteral("UPDATE project_tags SET name = 'solo'"));
        exec(*database, QStringLiteral("UPDATE work_sessions SET ended_at = 6600"));
        // The retry button is looked up inside the item that reports the failure, so the press
        // goes to that one.
        ui->click(state->findChild<QQuickItem *>(QStringLiteral("load-state-retry")));
        // Everything is asked for in one wait: the error gone and the counts, the tag and the
        // health all back, whichever of them had failed.
        EXPECT_TRUE(ui->waitFor([&] {
            return !shown("project-details-load") && text("project-task-summary-" + web.id()) == "1 open · 0 complete" &&
                   shown("project-tag-solo") && healthShown();
        }));
    }
}

TEST_F(ProjectsScreenTest, ATagNameLeftUntouchedKeepsARenameSyncBrought) {
    create("Website", ProjectStatus::active, {"solo"});
    ASSERT_TRUE(load());
    ASSERT_TRUE(ui->waitFor([&] { return notifier().state().tagCatalog.size() == 3; }));
    ui->click("project-tag-manager-button");
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-tag-manager-sheet"); }));
    const ProjectTag office = *std::ranges::find_if(notifier().state().tagCatalog,
                                                    [](const ProjectTag &t) { return t.name() == "office"; });
    QQuickItem *field = find("project-tag-name-" + office.id());
    ASSERT_TRUE(field);
    // The focus has to be in the field before the stored name changes. Only then does leaving it
    // put the old text and the new name against each other.
    field->forceActiveFocus();
    // Another device renames the entry while the field has focus; the user leaves it untouched.
    exec(*database, QStringLiteral("UPDATE project_tag_catalog SET name = 'desk' WHERE id = ?"), {office.id()});
    // The change is made in SQL, past the service, and still has to reach the notifier. The focus
    // moves on only once the new name is in the state.
    ASSERT_TRUE(ui->waitFor([&] {
        return std::ranges::any_of(notifier().state().tagCatalog, [](const ProjectTag &t) { return t.name() == "desk"; });
    }));
    find("project-tag-new-input")->forceActiveFocus();
    // A rename is asked for as the field loses focus: queued by now if there was one.
    ASSERT_TRUE(waitForQuietDatabase(*database));
    ASSERT_TRUE(ui->waitForScreen());
    EXPECT_TRUE(std::ranges::any_of(notifier().state().tagCatalog, [](const ProjectTag &t) { return t.name() == "desk"; }))
        << "leaving the field did not write the old name back";
    // The field is checked as well as the catalog, since it could go on showing "office" while the
    // stored name is right.
    EXPECT_EQ(text("project-tag-name-" + office.id()), "desk");
}

} // namespace

namespace {

// Screens to look at: the list, the editor and the tag manager, light and dark, either side of
// the compact width and wide.
TEST_F(ProjectsScreenTest, Screenshots) {
    const Project web = create("Website relaunch", ProjectStatus::active, {"solo", "office"});
    // Only the description is named in this update; it gives one card a longer text for the
    // pictures.
    await(service().update(web.id(), {.description = std::optional<QString>(
                                          QStringLiteral("New landing pages, a faster checkout and the blog moved over."))}));
    create("Mobile app", ProjectStatus::active, {"business"});
    create("Tax paperwork", ProjectStatus::active);
    create("Conference talk", ProjectStatus::active, {"solo"});
    create("Garden shed", ProjectStatus::parked);
    create("Old portfolio", ProjectStatus::archived, {"office"});
    for (const bool dark : {false, true}) {
        for (const int width : {719, 720, 1200}) {
            // Each picture starts from a new container and window over the same six projects. That
            // also ends the reorder mode the round before was left in.
            start();
            ASSERT_TRUE(load(width, dark));
            ASSERT_TRUE(waitProjects(6));
            // An empty optional stands for no status filter, so the parked and archived projects
            // are in the picture next to the four active ones.
            notifier().setFilter(std::optional<ProjectStatus>());
            ui->settle(600);
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            ui->saveScreenshot("projects-list" + suffix);
            // The sheets and the reorder mode are pictured at 719 and 1200 only; at 720 the list
            // is enough.
            if (width == 719 || width == 1200) {
                ui->click("projects-new-button");
                ASSERT_TRUE(ui->waitFor([&] { return shown("project-editor-sheet"); }));
                ui->settle(400);
                ui->saveScreenshot("projects-editor" + suffix);
                // Each sheet is closed and waited out before the next click, which has to reach
                // the screen beneath it.
                ui->click("sheet-close");
                ASSERT_TRUE(ui->waitFor([&] { return !find("project-editor-sheet"); }));
                ui->click("project-tag-manager-button");
                ASSERT_TRUE(ui->waitFor([&] { return shown("project-tag-manager-sheet"); }));
                ui->settle(400);
                ui->saveScreenshot("projects-tags" + suffix);
                ui->click("sheet-close");
                ASSERT_TRUE(ui->waitFor([&] { return !find("project-tag-manager-sheet"); }));
                ui->click(find("project-card-" + web.id()), Qt::RightButton);
                ASSERT_TRUE(ui->waitFor([&] { return shown("project-actions-sheet"); }));
                ui->settle(400);
                ui->saveScreenshot("projects-actions" + suffix);
                ui->click("sheet-close");
                ASSERT_TRUE(ui->waitFor([&] { return !find("project-actions-sheet"); }));
                ui->click("projects-reorder-button");
                ui->settle(500);
                ui->saveScreenshot("projects-reorder" + suffix);
            }
        }
    }
}

} // namespace

namespace {

// A project card is read as its name and key; nothing pressable goes unnamed.
TEST_F(ProjectsScreenTest, EveryPressableNodeHasAName) {
    const Project web = create("Website", ProjectStatus::active, {"solo"});
    ASSERT_TRUE(load());
    ASSERT_TRUE(waitProjects(1));
    ASSERT_TRUE(ui->waitFor([&] { return shown("project-card-" + web.id()); }));
    // A short pause, so that items still being built are in the tree before it is searched.
    ui->settle(200);
    // Given the whole window and not just the card, so an unnamed button elsewhere on this screen
    // fails here too.
    EXPECT_EQ(unnamedPressables(ui->window()), QStringList());
    QQuickItem *card = ui->find("project-card-" + web.id());
    // This project has no role, so its name has just two parts; a shared one would carry its
    // access as a third.
    EXPECT_EQ(QQmlProperty(card, "Accessible.name", qmlContext(card)).read().toString(), "Website, " + web.key());
}

} // namespace
