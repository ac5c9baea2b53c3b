#include "repos_screen_fixture.h"

#include "features/projects/project_write_block.h"
#include "features/repos/presentation/branch_picker_state.h"
#include "support/screen_looks.h"

#include <QAbstractItemModelTester>

#include <QJsonArray>
#include <QJsonObject>

namespace tovrin::test {
namespace {

// The tab itself; loadScreen opens it as the root item, while loadScreenUnderToasts builds a
// wrapper around it instead.
const QString kScreen = QStringLiteral("qrc:/Tovrin/Repos/qml/ReposScreen.qml");
const QString kCommitPage = QStringLiteral("qrc:/Tovrin/Repos/qml/CommitDetailScreen.qml");

// Adds the QML side to the base fixture: an engine with the container and toasts installed, a
// router the pages navigate with, and helpers that read items by object name.
class ReposScreenTest : public ReposScreenFixture {
protected:
    // The base set-up comes first because the steps here use what it provides, such as the bridge
    // and the toasts. The engine is fully prepared before a page is loaded, so a test only has to
    // call one of the load helpers.
    void SetUp() override {
        ReposScreenFixture::SetUp();
        registerAppFonts();
        qmlContainer = screenContainer();
        installContainer(ui.engine(), &ui.engine(), *qmlContainer);
        Toasts::installFor(ui.engine(), &toasts);
        // Stands in for the browser: a link the bridge hands out is kept here, and the test passes
        // it to returns->receive when the user is meant to come back.
        bridge().setReturnLinkSink([this](const QString &link) { printedLinks << link; });
    }

    // False means the page did not load. The page gets the test's own router, so navigation it
    // starts can be read from router.location().
    bool loadScreen(QSize size = {720, 1400}) {
        return ui.load(QUrl(kScreen), {{QStringLiteral("router"), QVariant::fromValue(&router)}}, size) != nullptr;
    }
    // The tab under the toast host, as the program shows it.
    bool loadScreenUnderToasts(QSize size = {720, 1400}) {
        // Initial properties are set on the root object, so the router is declared there and
        // passed on to the screen. ToastHost is declared after the screen, which makes QML draw it
        // on top.
        return ui.loadInline(R"(
import QtQuick
import Tovrin.Core
import Tovrin.Repos
Item {
    id: root
    property Router router: null
    ReposScreen { anchors.fill: parent; router: root.router }
    ToastHost {}
})", {{QStringLiteral("router"), QVariant::fromValue(&router)}}, size) != nullptr;
    }
    // The toast on screen says `sentence`, whole.
    bool toastReads(const QString &sentence) {
        // A Text item keeps its full string in "text" even when it is elided on screen, so
        // equality alone would accept a cut-off sentence; "truncated" rules that out. The toast
        // must also be visible, not merely present.
        QQuickItem *message = ui.find(QStringLiteral("toast-message"));
        QQuickItem *toast = ui.find(QStringLiteral("toast"));
        return message && toast && toast->isVisible() && toasts.shown() &&
               QQmlProperty::read(message, "text").toString() == sentence &&
               !QQmlProperty::read(message, "truncated").toBool();
    }
    // Opens the commit page directly, with the two values that the /commit/<connection id>/<sha>
    // location carries.
    bool loadCommit(const QString &connectionId, const QString &sha, QSize size = {720, 1400}) {
        return ui.load(QUrl(kCommitPage),
                       {{QStringLiteral("router"), QVariant::fromValue(&router)},
                        {QStringLiteral("connectionId"), connectionId},
                        {QStringLiteral("sha"), sha}},
                       size) != nullptr;
    }
    // An absent item reads as "<missing>" rather than as an empty string, so a failed comparison
    // tells an item that is not there from one with no text.
    QString text(const QString &objectName) {
        QObject *item = ui.findObject(objectName);
        return item ? QQmlProperty::read(item, "text").toString() : QStringLiteral("<missing>");
    }
    // Works like text(), but for items such as section headings that expose "title" instead.
    QString title(const QString &objectName) {
        QObject *item = ui.findObject(objectName);
        return item ? QQmlProperty::read(item, "title").toString() : QStringLiteral("<missing>");
    }
    // isVisible is the effective visibility, so an item inside a hidden parent does not count as
    // shown. Tests that need an item to be gone altogether check ui.find for null instead.
    bool shows(const QString &objectName) {
        QQuickItem *item = ui.find(objectName);
        return item && item->isVisible();
    }
    // A patch to look at: headers, a hunk, changes, markup, a tab and a long line.
    QString commitWithPatch() {
        QString patch = QStringLiteral("--- a/src/app.cpp\n+++ b/src/app.cpp\n@@ -10,6 +10,8 @@ void run()\n"
                                       " int main() {\n-    return 0;\n+    // <b>not bold</b> & plain\n"
                                       "+\tstart();\n+    return run(\"");
        patch += QString(180, u'x') + QStringLiteral("\");\n }\n");
        // Returns the sha that callers open the commit page with. The three files cover different
        // shapes: modified with a patch, removed with counts but no patch, and renamed with
        // neither counts nor a patch. The script tag in the message must come out as literal text.
        return bridge().addCommit(
            QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("main"),
            StandInBridge::Commit{{}, QStringLiteral("fixes TOV-1 <script>alert(1)</script>\n\nStarts the run loop."),
                                  QStringLiteral("Ada Lovelace"), QDateTime::currentDateTime().addSecs(-3600),
                                  QJsonArray{QJsonObject{{"filename", "src/app.cpp"}, {"status", "modified"},
                                                         {"additions", 3}, {"deletions", 1}, {"patch", patch}},
                                             QJsonObject{{"filename", "docs/old.md"}, {"status", "removed"},
                                                         {"additions", 0}, {"deletions", 12}},
                                             QJsonObject{{"filename", "assets/logo.png"}, {"status", "renamed"},
                                                         {"previous_filename", "logo.png"}}}});
    }

    QmlHarness ui;
    // Starts on the tab's own location, so a later change of location shows that a click
    // navigated.
    Router router{QStringLiteral("/repos")};
    // Held by the test because the engine goes on using the container after SetUp has returned.
    std::unique_ptr<ProviderContainer> qmlContainer;
    QStringList printedLinks;
};

// The whole path a user takes: grant access on GitHub, come back through the return link, link
// the repository, commit, sync, and read the evidence and the commit.
TEST_F(ReposScreenTest, FromGrantingAccessToTheCommitPage) {
    // Before access is granted the bridge lists nothing.
    server().failWithBody(StandInBridge::kRepositoriesRoute, "[]");
    // Number 1 makes this task TOV-1, the one that the message in commitWithPatch says it fixes.
    const Task task = addTask(1, QStringLiteral("Ship the run loop"));
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return shows("no-authorized-repositories"); }));
    EXPECT_EQ(title("repos-authorized-title"), QStringLiteral("Authorized repositories (0)"));
    EXPECT_EQ(text("github-access-line"), QStringLiteral("0 authorized · 0 linked"));

    ASSERT_TRUE(ui.click(QStringLiteral("github-access-main")));
    ASSERT_TRUE(ui.waitFor([&] { return launcher->opened.size() == 1; }));
    EXPECT_EQ(launcher->opened[0].scheme(), QStringLiteral("https"));
    // An exact match with a one-element list also shows that loading the tab printed no link
    // before the click.
    ASSERT_EQ(printedLinks, QStringList{StandInBridge::kConnectedLink});

    // The browser hands the printed link to a second start, which forwards it here.
    server().clearFailure(StandInBridge::kRepositoriesRoute);
    // The empty answer is lifted before the link is received, because coming back makes the tab
    // read the repositories again; in the other order that read would still find none.
    ASSERT_TRUE(returns->receive(QUrl(printedLinks[0])));
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-card-octo/app")); }));
    ASSERT_TRUE(ui.waitFor([&] { return shown.contains(QStringLiteral("GitHub access updated.")); }));

    ASSERT_TRUE(ui.click(QStringLiteral("repo-link-octo/app")));
    ASSERT_TRUE(ui.waitForItem(QStringLiteral("repo-link-sheet")));
    EXPECT_EQ(text("sheet-subtitle"), QStringLiteral("octo/app"));
    ASSERT_TRUE(ui.click(QStringLiteral("link-repository-confirm"))) << "the only project is chosen";
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") == QStringLiteral("Linked to Tovrin · main"); }));

    // The sync that follows the link has ended.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->state().status == ReposStatus::ready && shows("repos-sync-all"); }));
    // The commit is added only now, so it is the click on "Sync all" that has to find it and not
    // the sync that followed linking.
    const QString sha = commitWithPatch();
    ASSERT_TRUE(ui.click(QStringLiteral("repos-sync-all")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("commit-link-row-0") != nullptr; }));
    QQuickItem *row = ui.find("commit-link-row-0");
    const QString detail = QQmlProperty::read(row, "detail").toString();
    EXPECT_TRUE(detail.contains(QStringLiteral("closed TOV-1"))) << detail.toStdString();
    const QString spoken = QQmlProperty::read(row, "spokenName").toString();
    // The message begins with the same words that the icon's meaning is checked by next, so the
    // two checks differ on purpose: "fixes" comes from the commit, "closed" from what the sync did
    // with it.
    EXPECT_TRUE(spoken.startsWith(QStringLiteral("fixes TOV-1"))) << spoken.toStdString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("closed TOV-1"))) << "a screen reader hears what the icon shows";
    EXPECT_TRUE(isDone(task));
    EXPECT_EQ(title("repos-evidence-title"), QStringLiteral("Commit evidence · Tovrin · 1 task-closing commit"));

    ui.click(row);
    // The store takes the repository name before the owner, while the bridge's calls take the
    // owner first. Both are plain strings, so swapping them compiles and simply finds nothing.
    const std::optional<RepoConnection> linked = await(store->findByFullName(QStringLiteral("app"), QStringLiteral("octo")));
    ASSERT_TRUE(linked);
    ASSERT_TRUE(ui.waitFor([&] { return router.location() == QStringLiteral("/commit/%1/%2").arg(linked->id, sha); }))
        << router.location().toStdString();

    // The router only holds the new location here; the test loads the page for it, with the id and
    // sha just found in that location.
    ASSERT_TRUE(loadCommit(linked->id, sha));
    ASSERT_TRUE(ui.waitFor([&] { return shows("commit-message"); }));
    EXPECT_EQ(text("commit-message"), QStringLiteral("fixes TOV-1 <script>alert(1)</script>\n\nStarts the run loop."));
    // Plain text is what keeps the script tag in the message from being read as markup. The enum
    // is compared as an int because the property is read through a QVariant.
    EXPECT_EQ(QQmlProperty::read(ui.findObject("commit-message"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(title("commit-files-title"), QStringLiteral("Files changed (3)"));
    // Rows 3 and 4 are the file headers, row 5 the hunk, rows 7 and 8 a deletion and an addition.
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("patch-line-8") != nullptr; }));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("patch-line-3"), "tone").toString(), QStringLiteral("context"));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("patch-line-4"), "tone").toString(), QStringLiteral("context"));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("patch-line-5"), "tone").toString(), QStringLiteral("hunk"));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("patch-line-7"), "tone").toString(), QStringLiteral("deletion"));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("patch-line-8"), "tone").toString(), QStringLiteral("addition"));
    // The tolerance accepts an alpha from 0.11 to 0.13, which leaves room for the rounding of
    // stored colour channels.
    const QColor added = QQmlProperty::read(ui.findObject("patch-line-8"), "color").value<QColor>();
    EXPECT_NEAR(added.alphaF(), 0.12, 0.01) << "the success colour at 12%";

    // The long line scrolls sideways from the keyboard as well: Tab reaches the file's bar.
    QQuickItem *bar = nullptr;
    // The bar's number is not fixed by the test: names 0 to 29 are tried and the first visible one
    // is kept. Since bar is captured by reference, a find ends both the scan and the waiting.
    ASSERT_TRUE(ui.waitFor([&] {
        for (int i = 0; i < 30 && !bar; ++i)
            if (QQuickItem *item = ui.find(QStringLiteral("patch-scroll-%1").arg(i)); item && item->isVisible())
                bar = item;
        return bar != nullptr;
    }));
    EXPECT_TRUE(bar->activeFocusOnTab());
    // Gives the focus with the reason Tab would give, so the key presses below go to the bar
    // without any mouse use.
    bar->forceActiveFocus(Qt::TabFocusReason);
    // Read from row 8, which is a short line, and not from the 200-character line on row 10. A
    // change here therefore shows that the block's rows move together.
    const auto offset = [&] { return QQmlProperty::read(ui.findObject("patch-line-8"), "offset").toReal(); };
    EXPECT_EQ(offset(), 0.0);
    ui.pressKey(Qt::Key_Right);
    ASSERT_TRUE(ui.waitFor([&] { return offset() > 0; }));
    ui.settle(100);
    ui.saveScreenshot(QStringLiteral("repos-commit-patch-keyboard"));
    ui.pressKey(Qt::Key_End);
    // Taken as the limit right after End: one more Right must leave it unchanged, and Home must
    // return to exactly 0.
    const qreal farthest = offset();
    ui.pressKey(Qt::Key_Right);
    EXPECT_EQ(offset(), farthest) << "no further than the block";
    ui.pressKey(Qt::Key_Home);
    EXPECT_EQ(offset(), 0.0);
}

// A repository in trouble (GitHub access gone, the repository gone, its branch gone) can still
// be unlinked and moved to another branch from its card.
TEST_F(ReposScreenTest, ACardInTroubleCanBeUnlinkedOrMovedToAnotherBranch) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    addTask(1, QStringLiteral("Mentioned"));
    // "refs" mentions the task without closing it, which is why the evidence row is later expected
    // to say "mentioned TOV-1". The branch has to exist before a commit is put on it.
    commit(QStringLiteral("Draft\n\nrefs TOV-1"), QStringLiteral("dev"));
    // Written straight to the store, since ada/site is not added to the bridge in this test and so
    // could not be linked the usual way. Its project is p1 and its status asks for a reconnect,
    // which puts it on a "missing" card.
    RepoConnection lost{QStringLiteral("c-lost"), QStringLiteral("ada"), QStringLiteral("site"), QStringLiteral("main"),
                        std::nullopt, RepoConnectionStatus::needsReconnect, QStringLiteral("p1"), std::nullopt,
                        std::nullopt, std::nullopt, now, now};
    await(store->upsert(lost));
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("missing-unlink-ada/site")); }));
    EXPECT_TRUE(shows(QStringLiteral("missing-branch-ada/site")));
    ASSERT_TRUE(ui.click(QStringLiteral("missing-unlink-ada/site")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    EXPECT_EQ(text("vask-dialog-title"), QStringLiteral("Unlink ada/site?"));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return !ui.find(QStringLiteral("missing-card-ada/site")); }));
    // The card leaving the screen is not enough; unlinking must also have removed the stored
    // connection.
    EXPECT_FALSE(await(store->findById(lost.id)));

    // Linked on "dev", which is then deleted on GitHub: the card offers another branch.
    ASSERT_TRUE(await(theNotifier()->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    const QString id = await(store->findByFullName(QStringLiteral("app"), QStringLiteral("octo")))->id;
    await(notifier->setTrackedBranch(id, QStringLiteral("dev")));
    ASSERT_TRUE(ui.waitFor([&] { return ui.find("commit-link-row-0") != nullptr; }));
    const QString spoken = QQmlProperty::read(ui.find("commit-link-row-0"), "spokenName").toString();
    EXPECT_TRUE(spoken.contains(QStringLiteral("mentioned TOV-1"))) << spoken.toStdString();
    // Deleted only after a commit has been read from it. The card learns of the loss from the sync
    // that follows, not from the deletion itself.
    bridge().removeBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    await(notifier->sync(id));
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") == ReposNotifier::branchGoneSentence("dev"); }));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("repo-link-octo/app"), "label").toString(),
              QStringLiteral("Choose another branch"));
    EXPECT_TRUE(shows(QStringLiteral("repo-attention-unlink-octo/app")));
    // This one button changes its job with the connection's state: here it opens the branch list,
    // further down it reads "Reauthorize GitHub", and on an unlinked repository it opens the link
    // sheet.
    ASSERT_TRUE(ui.click(QStringLiteral("repo-link-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("branch-main"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("branch-main")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") == QStringLiteral("Linked to Tovrin · main"); }));

    // Access to it removed: reauthorizing is offered, and so are the branch and the unlink.
    ASSERT_TRUE(ui.waitFor([&] { return notifier->state().status == ReposStatus::ready; })) << "the new branch's sync ended";
    // Starts from the connection as stored at this moment, so the branch chosen above is kept and
    // just the status is replaced.
    await(store->upsert(stored(*await(store->findById(id))).copyWith(now, {.status = RepoConnectionStatus::needsReconnect})));
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-attention-branch-octo/app")); }));
    EXPECT_EQ(QQmlProperty::read(ui.findObject("repo-link-octo/app"), "label").toString(),
              QStringLiteral("Reauthorize GitHub"));
    ASSERT_TRUE(ui.click(QStringLiteral("repo-attention-unlink-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") ==
                                        QStringLiteral("Authorized in GitHub · not linked to a Tovrin project"); }));
}

TEST_F(ReposScreenTest, SignedOutShowsOnlyTheSignInAndFetchesNothing) {
    syncStatus->signOut();
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return shows("repos-signed-out"); }));
    // The header stands above the invitation, at reading width.
    EXPECT_TRUE(shows("screen-header-title"));
    EXPECT_EQ(text("screen-header-title"), QStringLiteral("Repositories"));
    EXPECT_GT(ui.find("screen-header-title")->width(), 0);
    // The access card must not exist at all, whereas the sync button may exist as long as it is
    // hidden.
    EXPECT_FALSE(ui.find("github-access-card"));
    EXPECT_FALSE(shows("repos-sync-all"));
    // Gives a stray request time to go out; a count of zero read straight away would prove little.
    ui.settle(50);
    EXPECT_EQ(server().callCount(StandInBridge::kRepositoriesRoute), 0);
}

// Until the stored session has answered, nobody is known to be signed out: the tab waits, or
// says the account could not be read with "Try again", and offers no sign-in.
TEST_F(ReposScreenTest, NoSignInIsOfferedBeforeTheAccountIsRead) {
    // Each case pairs an account state with the item that must be visible inside the load area: a
    // spinner while the answer is awaited, a button once reading has failed.
    const struct {
        const char *read;
        SyncAccountRead state;
        const char *part;
    } cases[] = {
        {"not answered yet", SyncAccountRead::Reading, "load-state-spinner"},
        {"failed", SyncAccountRead::Failed, "empty-state-action"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read);
        // The second round starts with the session that the first one signed in, so the account is
        // put back to unread before the tab is loaded afresh.
        syncStatus->accountRead(c.state);
        ASSERT_TRUE(loadScreen());
        ASSERT_TRUE(ui.waitFor([&] {
            QQuickItem *load = ui.find(QStringLiteral("repos-account-load"));
            // The part is looked for inside the account's load area, because names such as
            // "empty-state-action" are used by other areas of the tab as well.
            QQuickItem *part = load ? load->findChild<QQuickItem *>(QString::fromLatin1(c.part)) : nullptr;
            return shows(QStringLiteral("repos-account-load")) && part && part->isVisible();
        }));
        EXPECT_FALSE(ui.find("repos-signed-out")) << "no sign-in offered";
        EXPECT_FALSE(shows("repos-sync-all"));
        // The session answers: signed in, without the user doing anything.
        syncStatus->signIn();
        ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-card-octo/app")); }));
        EXPECT_FALSE(ui.find("repos-account-load"));
    }
}

// Unlinks from the card, links again, and then picks from the branch sheet twice: the branch
// already read, which needs no confirmation, and another one, which does.
TEST_F(ReposScreenTest, BranchSheetAndUnlink) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("release"));
    ASSERT_TRUE(loadScreen());
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-card-octo/app")); }));
    ASSERT_TRUE(await(theNotifier()->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-unlink-octo/app")); }));

    ASSERT_TRUE(ui.click(QStringLiteral("repo-unlink-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    EXPECT_EQ(text("vask-dialog-title"), QStringLiteral("Unlink octo/app?"));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") ==
                                        QStringLiteral("Authorized in GitHub · not linked to a Tovrin project"); }));

    ASSERT_TRUE(await(theNotifier()->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-branch-octo/app")); }));
    ASSERT_TRUE(ui.click(QStringLiteral("repo-branch-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("branch-release"); }));
    {
        // The branches reach the sheet as a keyed list, one row per branch name.
        auto *picker = ui.find("branch-sheet")->findChild<BranchPickerState *>();
        ASSERT_NE(picker, nullptr);
        // The tester checks the model when it is made and aborts on a broken model contract. The
        // enclosing block ends its life before the clicks that close the sheet.
        QAbstractItemModelTester tester(picker->branchModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // Rows are looked up by branch name and only their presence is checked, so the order of
        // the branches is free to change.
        EXPECT_GE(picker->branchModel()->indexOf(QStringLiteral("main")), 0);
        EXPECT_GE(picker->branchModel()->indexOf(QStringLiteral("release")), 0);
        EXPECT_EQ(picker->branchModel()->get(QStringLiteral("main")).value("modelData").toMap().value("name"),
                  QStringLiteral("main"));
    }
    // The branch read now closes the sheet without a question.
    ASSERT_TRUE(ui.click(QStringLiteral("branch-main")));
    ASSERT_TRUE(ui.waitFor([&] { return !ui.find("branch-sheet"); }));

    // The sheet is opened anew because picking main closed it. Release is not the branch being
    // read, so this pick leads to a confirmation first.
    ASSERT_TRUE(ui.click(QStringLiteral("repo-branch-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("branch-release"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("branch-release")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    EXPECT_EQ(text("vask-dialog-title"), QStringLiteral("Read commits from release?"));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app") == QStringLiteral("Linked to Tovrin · release"); }));
}

// A viewer may not unlink the repository of a project they only view, move it to another branch
// or link it again: each is refused on screen with the view-only sentence, and the link stays
// as it was.
TEST_F(ReposScreenTest, AViewersUnlinkBranchChangeAndRelinkAreRefusedOnScreen) {
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("dev"));
    ASSERT_TRUE(loadScreenUnderToasts());
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-card-octo/app")); }));
    ASSERT_TRUE(await(theNotifier()->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-unlink-octo/app")) && notifier->state().status == ReposStatus::ready; }));
    // Copied once the sync has ended, because whole records are compared with it below and a late
    // sync result would look like a change made by the viewer.
    const RepoConnection linked = *await(store->findByFullName(QStringLiteral("app"), QStringLiteral("octo")));
    // The role changes only after linking: a viewer's link would be refused, as the last part of
    // this test shows.
    roles->setRoles(ProjectRoles{{QStringLiteral("p1"), ProjectRole::viewer}});
    const QString kLinkedLine = QStringLiteral("Linked to Tovrin · main");

    // Unlink.
    toasts.dismiss();
    ASSERT_TRUE(ui.click(QStringLiteral("repo-unlink-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return toastReads(ProjectWriteBlock::kToast); })) << lastToast().toStdString();
    EXPECT_EQ(text("repo-state-octo/app"), kLinkedLine);
    EXPECT_EQ(await(store->findById(linked.id)), linked);

    // Branch change.
    toasts.dismiss();
    ASSERT_TRUE(ui.click(QStringLiteral("repo-branch-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("branch-dev"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("branch-dev")));
    ASSERT_TRUE(ui.waitFor([&] { return shows("vask-confirm-accept"); }));
    ASSERT_TRUE(ui.click(QStringLiteral("vask-confirm-accept")));
    ASSERT_TRUE(ui.waitFor([&] { return toastReads(ProjectWriteBlock::kToast); })) << lastToast().toStdString();
    EXPECT_EQ(text("repo-state-octo/app"), kLinkedLine);
    EXPECT_EQ(await(store->findById(linked.id)), linked);

    // The card's button lies beneath the sheet and the dialog, so both must be gone before it is
    // clicked again.
    ASSERT_TRUE(ui.waitFor([&] { return !ui.find("branch-sheet") && !ui.find("vask-confirm-accept"); }));

    // Relink: GitHub access is given again for a repository that needs it, and the link that
    // follows is refused.
    RepoConnection needing = linked.copyWith(now, {.status = RepoConnectionStatus::needsReconnect});
    await(store->upsert(needing));
    // Read back so that the final comparison is with the record as the store returns it, not with
    // the copy made in memory.
    needing = *await(store->findById(linked.id));
    // The same button means something else while the link is in order, so the click waits until
    // its label shows that the new status has arrived.
    ASSERT_TRUE(ui.waitFor([&] {
        QObject *button = ui.findObject(QStringLiteral("repo-link-octo/app"));
        return button && QQmlProperty::read(button, "label").toString() == QStringLiteral("Reauthorize GitHub");
    }));
    ASSERT_TRUE(ui.click(QStringLiteral("repo-link-octo/app")));
    ASSERT_TRUE(ui.waitFor([&] { return launcher->opened.size() == 1 && !printedLinks.isEmpty(); }));
    ASSERT_TRUE(returns->receive(QUrl(printedLinks.last())));
    ASSERT_TRUE(ui.waitFor([&] { return toastReads(ProjectWriteBlock::kToast); })) << lastToast().toStdString();
    // Access and link are separate outcomes: the return from GitHub is still reported as a success
    // although the link that follows it is refused.
    EXPECT_TRUE(shown.contains(QStringLiteral("GitHub access updated.")));
    EXPECT_EQ(await(store->findById(linked.id)), needing) << "not linked again";
    EXPECT_EQ(text("repo-state-octo/app"), QStringLiteral("Reconnect GitHub App access"));
}

// Linked repositories, commit links or the names they show that cannot be read are not "not
// linked": the tab says they could not be read, with "Try again", which shows them again.
TEST_F(ReposScreenTest, StoredRepositoriesThatCannotBeReadAreNeverShownAsNotLinked) {
    for (const char *table : {"repo_connections", "projects"}) {
        SCOPED_TRACE(table);
        ASSERT_TRUE(loadScreen());
        ASSERT_TRUE(ui.waitFor([&] { return shows(QStringLiteral("repo-card-octo/app")); }));
        // The second round finds the link of the first still stored, so connecting is needed only
        // when the card does not already say "Linked to".
        if (!text("repo-state-octo/app").startsWith(QStringLiteral("Linked to"))) {
            ASSERT_TRUE(await(theNotifier()->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
        }
        ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app").startsWith(QStringLiteral("Linked to")); }));

        const QString name = QString::fromLatin1(table);
        await(database->write(
            [name](db::Connection &c) {
                // A virtual column is computed when it is read, so adding it succeeds and the rows
                // stay intact, but reading it fails. The inner value is -2^63, which has no
                // positive counterpart in 64 bits, and SQLite's abs reports an integer overflow
                // for it.
                c.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN unreadable AS (abs(-9223372036854775807 - 1)) VIRTUAL")
                              .arg(name));
            },
            {name}));
        // Visible is not enough: the area must also report "failed", so one that is merely still
        // loading does not satisfy the wait.
        const auto failedShown = [&] {
            QQuickItem *load = ui.find(QStringLiteral("repos-load"));
            return load && load->isVisible() && load->property("failed").toBool();
        };
        ASSERT_TRUE(ui.waitFor(failedShown));
        EXPECT_FALSE(shows(QStringLiteral("repo-state-octo/app")));
        // Screenshot names carry theme and width but not the table, so a second set would
        // overwrite the first.
        if (QLatin1String(table) == QLatin1String("repo_connections")) {
            for (const bool dark : {false, true}) {
                for (const int width : {719, 1200}) {
                    // The column is still in place, so each newly loaded tab has to reach the
                    // failed state by itself. The theme is set after loading, as in the other
                    // screenshots.
                    ASSERT_TRUE(loadScreen({width, 900}));
                    ui.setDarkTheme(dark);
                    ASSERT_TRUE(ui.waitFor(failedShown));
                    ui.settle(200);
                    ui.saveScreenshot(QStringLiteral("repos-unreadable-%1-%2").arg(dark ? "dark" : "light").arg(width));
                }
            }
            ui.setDarkTheme(false);
        }

        // Dropping the column makes the table readable again with its rows as they were. Unlike
        // the write that added it, this one passes no table name, and it is the click on "Try
        // again" that brings the repositories back.
        await(database->write([name](db::Connection &c) {
            c.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN unreadable").arg(name));
        }));
        // Looked up now and not earlier, because reloading the tab for the screenshots replaced
        // the items of the previous one.
        QQuickItem *retry = ui.find(QStringLiteral("repos-load"))->findChild<QQuickItem *>(QStringLiteral("empty-state-action"));
        ASSERT_NE(retry, nullptr);
        EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), "Try again");
        ui.click(retry);
        ASSERT_TRUE(ui.waitFor([&] { return text("repo-state-octo/app").startsWith(QStringLiteral("Linked to")); }));
        EXPECT_FALSE(shows(QStringLiteral("repos-load")));
    }
}

// Every state of the tab and the commit page as a user sees it, light and dark, around the layout
// break and wide: one test per window width and theme.
class ReposScreenshots : public ReposScreenTest, public testing::WithParamInterface<ScreenLook> {};

// The states are built up in one fixed order and later shots rely on the data that earlier steps
// left behind, so moving a step changes what the following pictures show.
TEST_P(ReposScreenshots, EveryState) {
    const int width = GetParam().width;
    const bool dark = GetParam().dark;
    const QSize size(width, width >= 1200 ? 860 : 1300);
    // Gives names such as "repos-populated-dark-720".
    const auto shotName = [&](const QString &name) {
        return QStringLiteral("repos-%1-%2-%3").arg(name, dark ? "dark" : "light").arg(width);
    };
    // Loads the tab anew for each picture, so a sheet or dialog opened for one does not appear in
    // the next. An ASSERT inside a lambda leaves just the lambda: a state that never becomes ready
    // is reported as a failure, yet the remaining shots are still attempted.
    const auto shoot = [&](const QString &name, const std::function<bool()> &ready, const std::function<void()> &open = {}) {
        ASSERT_TRUE(loadScreen(size));
        ui.setDarkTheme(dark);
        ASSERT_TRUE(ui.waitFor(ready)) << name.toStdString();
        if (open)
            open();
        ui.settle(450);
        ui.saveScreenshot(shotName(name));
    };
    syncStatus->signOut();
    shoot("signed-out", [&] { return shows("repos-signed-out"); });
    syncStatus->signIn();
    server().failWithBody(StandInBridge::kRepositoriesRoute, "[]");
    shoot("no-access", [&] { return shows("no-authorized-repositories"); });
    server().clearFailure(StandInBridge::kRepositoriesRoute);
    // The authorised list on its way, with nothing shown yet: the skeletons.
    server().hold(StandInBridge::kRepositoriesRoute);
    bool refreshed = false;
    // The notifier and the flag are parameters, not captures: the lambda is a temporary that is
    // gone once this statement ends, while parameters live on in the suspended coroutine. The flag
    // is a reference to a local, so the test must wait for it before returning.
    auto refreshing = [](std::shared_ptr<ReposNotifier> repos, bool &done) -> QCoro::Task<> {
        // The flag is set whether the refresh succeeds or throws, so the wait after the release
        // ends in either case.
        try {
            co_await repos->refreshAuthorizedRepositories();
        } catch (...) {
        }
        done = true;
    }(theNotifier(), refreshed);
    shoot("loading", [&] { return shows("github-access-skeleton"); });
    server().release(StandInBridge::kRepositoriesRoute);
    ASSERT_TRUE(ui.waitFor([&] { return refreshed; }));

    // With repositories: linked, needing a project, unlinked, and one that lost its access.
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("website-with-a-rather-long-name"), "main", true);
    bridge().addRepository(QStringLiteral("octo"), QStringLiteral("docs"));
    // Makes the repositories just added known to the notifier before two of them are linked.
    await(theNotifier()->refreshAuthorizedRepositories());
    addTask(1, QStringLiteral("Ship the run loop"));
    addTask(2, QStringLiteral("Write the <b>guide</b>"));
    ASSERT_TRUE(await(notifier->connect(QStringLiteral("p1"), QStringLiteral("octo/app"))));
    // Linked without a project, which gives the card that still needs one. The repository with the
    // long name is never linked and supplies the unlinked state.
    ASSERT_TRUE(await(notifier->connect(std::nullopt, QStringLiteral("octo/docs"))));
    RepoConnection lost{QStringLiteral("c-lost"), QStringLiteral("ada"), QStringLiteral("site"), QStringLiteral("main"),
                        std::nullopt, RepoConnectionStatus::needsReconnect, QStringLiteral("p1"), std::nullopt,
                        std::nullopt, std::nullopt, now, now};
    await(store->upsert(lost));
    const QString sha = commitWithPatch();
    commit(QStringLiteral("Draft the guide outline\n\nrefs TOV-2"));
    const QString appId = await(store->findByFullName(QStringLiteral("app"), QStringLiteral("octo")))->id;
    notifier->selectConnection(appId);
    await(notifier->sync(appId));
    // The two commits name different tasks, TOV-1 and TOV-2, and so give two rows; waiting for row
    // 1 means both are listed.
    const auto populated = [&] { return ui.find("commit-link-row-1") != nullptr; };
    shoot("populated", populated);
    shoot("link-sheet", populated, [&] { ui.click(QStringLiteral("repo-link-octo/docs")); ui.waitForItem("repo-link-sheet"); });
    shoot("branch-sheet", populated, [&] { ui.click(QStringLiteral("repo-branch-octo/app")); ui.waitFor([&] { return shows("branch-main"); }); });
    shoot("unlink", populated, [&] { ui.click(QStringLiteral("repo-unlink-octo/app")); ui.waitFor([&] { return shows("vask-confirm-accept"); }); });
    // The branch read deleted on GitHub.
    bridge().addBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("feature/old"));
    // The branch has to exist while it is chosen and be gone by the next sync, hence the order of
    // add, choose, remove and sync.
    await(notifier->setTrackedBranch(appId, QStringLiteral("feature/old")));
    bridge().removeBranch(QStringLiteral("octo"), QStringLiteral("app"), QStringLiteral("feature/old"));
    await(notifier->sync(appId));
    // Asks for both rows as well: commit evidence gathered from main stays listed although the
    // branch now being read has gone.
    shoot("branch-gone", [&] { return populated() && text("repo-state-octo/app") == ReposNotifier::branchGoneSentence("feature/old"); });
    await(notifier->setTrackedBranch(appId, std::nullopt));

    ASSERT_TRUE(loadCommit(appId, sha, size));
    ui.setDarkTheme(dark);
    ASSERT_TRUE(ui.waitFor([&] { return shows("commit-message"); }));
    ui.settle(300);
    ui.saveScreenshot(shotName(QStringLiteral("commit")));
    // Comes last because the failure is not lifted again. The page is loaded a second time with
    // the same id and sha, and this time the commit request is answered with 404.
    server().failWithStatus(StandInBridge::kCommitRoute, 404);
    ASSERT_TRUE(loadCommit(appId, sha, size));
    ui.setDarkTheme(dark);
    ASSERT_TRUE(ui.waitFor([&] { return shows("commit-failed"); }));
    ui.settle(200);
    ui.saveScreenshot(shotName(QStringLiteral("commit-failed")));
}

// 719 and 720 sit one pixel apart on either side of the layout break. Both use the taller 1300
// window, while 1200 gets a height of 860.
INSTANTIATE_TEST_SUITE_P(Looks, ReposScreenshots, testing::ValuesIn(looksAt({719, 720, 1200})), lookName);

} // namespace
} // namespace tovrin::test
