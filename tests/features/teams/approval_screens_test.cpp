/*
 * Runs the approval pages and sections in a QML harness against the fixture's server, switching
 * between accounts to check what each may see and do. A test usually prepares the chain and
 * requests through the services, signs in, calls asAccount to build a provider container, and then
 * opens a page or inline QML. It drives the page by object name and waits for the asynchronous
 * result before checking the screen, the notifiers or the requests sent. Server routes can be held
 * to keep a loading or saving state on screen, or made to fail to show an error state. The later
 * tests take snapshots of the same states at several window widths in light and dark.
 */
#include "core/providers/qml_container.h"
#include "features/teams/presentation/approval_chain_notifier.h"
#include "features/teams/presentation/release_notifiers.h"
#include "features/teams/presentation/team_view_states.h"
#include "features/teams/team_providers.h"
#include "support/qml_harness.h"
#include "support/screen_looks.h"
#include "support/temp_app_data.h"
#include "approval_fixture.h"

#include <QQmlProperty>
#include <QQuickItem>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// The ids match the fixture: project p1 and the default version of putUp, v12 named 1.2. The notes
// are handed over as a function that reads page.notes, so a test can change that property on the
// root and the next press picks up the new text without a reload.
const QByteArray kVersionSectionPage = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Rectangle {
    id: page
    property string notes: "Fixes the export."
    color: Theme.surface
    Flickable {
        anchors.fill: parent
        contentHeight: section.height + 40
        VersionApprovalSection {
            id: section
            x: 20; y: 20; width: parent.width - 40
            projectId: "p1"; versionId: "v12"; versionName: "1.2"
            releaseNotes: () => page.notes
        }
    }
})";

// projectId stays empty unless the test passes it in, which gives one page for both the unfiltered
// list and the list of a single project.
const QByteArray kPendingSectionPage = R"(
import QtQuick
import Tovrin.Core
import Tovrin.Teams
Rectangle {
    property string projectId
    color: Theme.surface
    PendingApprovalsSection { x: 20; y: 20; width: parent.width - 40; projectId: parent.projectId }
})";

} // namespace

// The approval pages and sections as each of the three accounts sees them.
class ApprovalScreensTest : public ApprovalAccountsFixture {
protected:
    // The old screen goes first, because it still uses the container that is about to be replaced.
    // The new container starts with fresh notifiers, so what one account loaded is not carried
    // over to the next; only what the server holds is. A page has to be opened again after this
    // call.
    void asAccount(const TeamAccount &as) {
        ui.reset();
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            ProviderOverride::of(syncStatusProvider, std::static_pointer_cast<SyncStatusNotifier>(status)),
            ProviderOverride::of(teamServiceProvider, as.service),
            ProviderOverride::of(releaseApprovalServiceProvider, approvalsOf(as)),
            teamRolesSnapshotWiring(),
        });
    }
    // Takes the file name inside the Teams QML resource folder. The result has to be checked,
    // since the waits that follow need a loaded screen.
    bool open(const QString &file, const QVariantMap &properties, QSize size = {720, 900}, bool dark = false) {
        return loadScreen(QUrl(QStringLiteral("qrc:/Tovrin/Teams/qml/") + file), properties, size, dark);
    }
    bool openInline(const QByteArray &qml, const QVariantMap &properties = {}, QSize size = {720, 900}, bool dark = false) {
        return loadInlineScreen(qml, properties, size, dark);
    }
    // The pointer comes from the current container, so get it again after asAccount rather than
    // keeping it across the switch.
    ApprovalChainNotifier *chain() { return container->get(approvalChainProvider, kApprovalsProject).get(); }
    ProjectReleasesNotifier *releases() { return container->get(projectReleasesProvider, kApprovalsProject).get(); }
    // A property that does not exist reads as an invalid QVariant, which is null and converts to
    // false or an empty string. A check for null or false therefore also passes on a misspelt
    // property name.
    QVariant prop(const QString &name, const char *property) { return QQmlProperty::read(ui->findObject(name), property); }
    void confirmDialog() {
        ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-confirm-accept")));
        tap(QStringLiteral("vask-confirm-accept"));
    }
    // The access notifier is fetched before synced() is announced, so it exists when the news
    // arrives. Waiting for canRequest == false alone could end before the roles are known, so the
    // project must also be reported as shared.
    bool rolesLoaded(const QString &projectId, bool canRequest) {
        TeamAccess *access = container->get(teamAccessProvider).get();
        status->synced();
        return ui->waitFor([&] { return access->canRequestRelease(projectId) == canRequest && access->isSharedProject(projectId); });
    }

    TempAppData appData;
    // One status object goes into the container of every account, so a single signIn() holds
    // through later asAccount calls.
    std::shared_ptr<TeamSyncStatus> status = std::make_shared<TeamSyncStatus>();
};

// Starts from a project without steps and takes the page through adding, reordering and removing,
// comparing the notifier's chain and the PUT requests with what was done on screen.
TEST_F(ApprovalScreensTest, TheOwnerSetsUpTwoStepsOnTheStepsPage) {
    status->signIn();
    asAccount(owner);
    ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-chain-empty")); }));
    EXPECT_TRUE(shown(QStringLiteral("add-approval-stage")));
    EXPECT_TRUE(shown(QStringLiteral("empty-state-action")));

    // A role step with a blank name is saved as "Stage 1".
    tap(QStringLiteral("empty-state-action"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("stage-editor-sheet")));
    EXPECT_EQ(prop(QStringLiteral("stage-editor-sheet"), "title").toString(), QStringLiteral("Add a step"));
    typeInto(QStringLiteral("stage-name"), QStringLiteral("   "));
    tap(QStringLiteral("save-stage"));
    // The save is asynchronous, so the toast is awaited before the model is read.
    ASSERT_TRUE(ui->waitFor([&] { return toast() == QStringLiteral("Approval steps saved"); }));
    ASSERT_EQ(chain()->stages()->count(), 1);
    EXPECT_EQ(chain()->state().chain.stages.first().name, QStringLiteral("Stage 1"));

    // A people step: the owner is chosen, and its count cannot pass the one person chosen.
    tap(QStringLiteral("add-approval-stage"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("stage-person-") + owner.userId));
    typeInto(QStringLiteral("stage-name"), QStringLiteral("Sign-off"));
    // Sets the kind on the editor's state object directly, without going through the control on
    // the sheet.
    QQmlProperty::write(ui->findObject(QStringLiteral("stage-editor-state")), "kind", QStringLiteral("people"));
    // Choosing a person toggles: the first tap adds the lead, the second takes the lead out again.
    // With the owner tapped after that, one person is left, which is why the count stops at 1 and
    // userIds holds the owner alone.
    tap(QStringLiteral("stage-person-") + lead.userId);
    tap(QStringLiteral("stage-person-") + lead.userId);
    tap(QStringLiteral("stage-person-") + owner.userId);
    EXPECT_FALSE(prop(QStringLiteral("stage-editor-state"), "canMore").toBool());
    EXPECT_EQ(prop(QStringLiteral("stage-count"), "text").toString(), QStringLiteral("1"));
    tap(QStringLiteral("save-stage"));
    ASSERT_TRUE(ui->waitFor([&] { return chain()->stages()->count() == 2; }));
    // The PUT carries the whole list, so the new step sits at index 1 behind "Stage 1". Comparing
    // complete objects also proves that no further key, such as a role, is sent for a people step.
    const QJsonObject sent = bodyOf(kChainPut).value(QStringLiteral("stages")).toArray().at(1).toObject();
    EXPECT_EQ(sent, (QJsonObject{{"name", "Sign-off"}, {"kind", "people"}, {"required", 1}, {"userIds", QJsonArray{owner.userId}}}));

    // Moving the second step earlier, then removing one only after the dialog says yes.
    EXPECT_TRUE(prop(QStringLiteral("stage-up-0"), "pressHandler").isNull()) << "the first step cannot move earlier";
    tap(QStringLiteral("stage-up-1"));
    ASSERT_TRUE(ui->waitFor([&] { return chain()->state().chain.stages.first().name == QStringLiteral("Sign-off"); }));
    // Counted after the move has been saved, so the comparison below covers the cancelled removal
    // and nothing earlier.
    const int puts = server.callCount(kChainPut);
    tap(QStringLiteral("stage-remove-0"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("vask-confirm-cancel")));
    EXPECT_EQ(prop(QStringLiteral("vask-dialog-title"), "text").toString(), QStringLiteral("Remove Sign-off?"));
    tap(QStringLiteral("vask-confirm-cancel"));
    // The dialog has to be gone before the remove button is pressed a second time.
    ASSERT_TRUE(ui->waitFor([&] { return ui->find(QStringLiteral("vask-confirm-dialog")) == nullptr; }));
    EXPECT_EQ(server.callCount(kChainPut), puts) << "a cancelled removal sends nothing";
    tap(QStringLiteral("stage-remove-0"));
    confirmDialog();
    ASSERT_TRUE(ui->waitFor([&] { return chain()->stages()->count() == 1; }));
}

// Holds the PUT on the server so that the saving state lasts long enough to inspect the other
// buttons.
TEST_F(ApprovalScreensTest, WhileAStepSaveRunsNothingElseCanBeChanged) {
    setTwoSteps();
    status->signIn();
    asAccount(owner);
    ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-stage-1")); }));
    // setTwoSteps has already sent a PUT, so the test compares with this count instead of
    // expecting 1.
    const int putsBefore = server.callCount(kChainPut);
    // The hold must be in place before the tap, or the save could finish before the buttons are
    // looked at.
    server.hold(kChainPut);
    tap(QStringLiteral("stage-down-0"));
    waitForHeld(kChainPut);
    ASSERT_TRUE(ui->waitFor([&] { return chain()->isSaving(); }));
    for (const QString &name : {QStringLiteral("stage-up-1"), QStringLiteral("stage-remove-1"), QStringLiteral("add-approval-stage")})
        EXPECT_TRUE(prop(name, "pressHandler").isNull()) << name.toStdString();
    server.release(kChainPut);
    // Both flags are awaited, so neither the save nor a load is still running when the buttons are
    // checked again.
    ASSERT_TRUE(ui->waitFor([&] { return !chain()->isSaving() && !chain()->isLoading(); }));
    EXPECT_EQ(server.callCount(kChainPut), putsBefore + 1);
    EXPECT_EQ(toast(), QStringLiteral("Approval steps saved"));
    EXPECT_FALSE(prop(QStringLiteral("stage-up-1"), "pressHandler").isNull()) << "the buttons come back";
}

// Covers two failures that look different: a first load with nothing to show, which fills the page
// with the error, and a later refresh, which leaves the list in place.
TEST_F(ApprovalScreensTest, AFailedLoadOfRequestsSaysSoWithTryAgain) {
    status->signIn();
    asAccount(lead);
    server.failWithStatus(kReleasesGet, 500);
    ASSERT_TRUE(open(QStringLiteral("ProjectReleasesScreen.qml"), {{"projectId", kApprovalsProject}}));
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("releases-load"), "failed").toBool(); }));
    EXPECT_TRUE(shown(QStringLiteral("releases-load")));
    // A failed read must not pass for a project without requests.
    EXPECT_FALSE(shown(QStringLiteral("releases-empty")));
    EXPECT_EQ(prop(QStringLiteral("releases-load"), "errorMessage").toString(), ReleaseApprovalService::kReleasesFailed);

    // The chain and the request are created through the services while the page still shows the
    // failure, so a successful retry finds exactly one card.
    server.clearFailure(kReleasesGet);
    setTwoSteps();
    putUp();
    // On this page the action of the empty state is the retry; on the steps page the same object
    // name adds a step.
    tap(QStringLiteral("empty-state-action"));
    ASSERT_TRUE(ui->waitFor([&] { return releases()->cards()->count() == 1; }));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("releases-list")); }));
    EXPECT_FALSE(shown(QStringLiteral("releases-load")));

    // A refresh that fails keeps the list read before and says so above it.
    server.failWithStatus(kReleasesGet, 500);
    tap(QStringLiteral("refresh-releases"));
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("releases-message"), "failed").toBool(); }));
    EXPECT_TRUE(shown(QStringLiteral("releases-message")));
    EXPECT_EQ(prop(QStringLiteral("releases-message"), "errorTitle").toString(), ReleaseApprovalService::kReleasesFailed);
    EXPECT_EQ(releases()->cards()->count(), 1);
    server.clearFailure(kReleasesGet);
    // The search starts at the message item, so the button clicked is the one belonging to this
    // message and not another load state's retry.
    QQuickItem *retry = ui->find(QStringLiteral("releases-message"))->findChild<QQuickItem *>(QStringLiteral("load-state-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(QQmlProperty::read(retry, "label").toString(), QStringLiteral("Try again"));
    ui->click(retry);
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("releases-message")); }));
    EXPECT_TRUE(shown(QStringLiteral("releases-list")));
}

// Follows one request through both steps: the lead approves the first, and then the owner, named
// in the second, rejects it.
TEST_F(ApprovalScreensTest, TheApproverSignsOffOnceAndTheOwnerRejectsWithAReason) {
    setTwoSteps();
    const ReleaseApproval request = putUp();
    status->signIn();
    asAccount(lead);
    ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", request.id}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approve-release-detail")); }));
    EXPECT_EQ(prop(QStringLiteral("release-heading"), "text").toString(), QStringLiteral("1.2 of Website"));
    // With the first decision held on the server, the second click lands while it is still in
    // flight. The count of 1 then shows that the page drops the repeat, rather than that the
    // button had already gone.
    server.hold(kDecisionPost);
    tap(QStringLiteral("approve-release-detail"));
    waitForHeld(kDecisionPost);
    ui->click(ui->find(QStringLiteral("approve-release-detail")));
    server.release(kDecisionPost);
    ASSERT_TRUE(ui->waitFor([&] { return !shown(QStringLiteral("approve-release-detail")); }));
    EXPECT_EQ(server.callCount(kDecisionPost), 1) << "a double Approve sends once";
    // The lead's step needs one approval, so the request has moved on to the owner's step.
    EXPECT_EQ(prop(QStringLiteral("release-hint"), "text").toString(), QStringLiteral("Waiting on Olive · owner@example.com"));

    // The new container reads the request from the server, where the lead's approval is already
    // recorded.
    asAccount(owner);
    ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", request.id}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("reject-release-detail")); }));
    tap(QStringLiteral("reject-release-detail"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("reject-release-sheet")));
    EXPECT_EQ(prop(QStringLiteral("reject-release-sheet"), "title").toString(), QStringLiteral("Reject 1.2"));
    // A reason made of spaces counts as empty. The sheet reports it and the decision count stays
    // at 1, the lead's approval.
    typeInto(QStringLiteral("reject-reason"), QStringLiteral("    "));
    tap(QStringLiteral("confirm-reject"));
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("reject-reason"), "errorText").toString() ==
                                         QStringLiteral("Say why you are rejecting this release"); }));
    EXPECT_EQ(server.callCount(kDecisionPost), 1);
    // The spaces at both ends are trimmed before sending, while the markup goes out as typed: "
    // <b>No changelog</b>  " becomes "<b>No changelog</b>".
    typeInto(QStringLiteral("reject-reason"), QStringLiteral("  <b>No changelog</b>  "));
    tap(QStringLiteral("confirm-reject"));
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("release-status"), "label").toString() == QStringLiteral("Rejected"); }));
    EXPECT_EQ(bodyOf(kDecisionPost).value(QStringLiteral("reason")).toString(), QStringLiteral("<b>No changelog</b>"));
    EXPECT_EQ(prop(QStringLiteral("release-summary"), "text").toString(), QStringLiteral("Rejected by Olive · owner@example.com"));
}

// The first id contains %2F, an encoded slash, and is turned down without a request. The second is
// well formed but unknown, so the server is asked. Both end in the same state, and the single GET
// tells them apart.
TEST_F(ApprovalScreensTest, AMalformedOrUnknownIdShowsTheNotFoundState) {
    status->signIn();
    asAccount(lead);
    for (const QString &id : {QStringLiteral("r1%2F..%2Fwithdraw"), QStringLiteral("rel-999")}) {
        ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", id}}));
        ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("release-missing")); })) << id.toStdString();
        EXPECT_EQ(prop(QStringLiteral("release-missing"), "title").toString(), QStringLiteral("Cannot open this release"));
    }
    EXPECT_EQ(server.callCount(kReleaseGet), 1) << "only the well-formed id was asked for";
    // The page still shows the last id of the loop, so this is the message for rel-999.
    EXPECT_EQ(prop(QStringLiteral("release-missing"), "message").toString(), QStringLiteral("That release request does not exist."));
}

// Opens the same section for the maker, the owner and the maker again, changing the chain in
// between. Each switch builds a new container, so the steps saved through the service are read
// afresh.
TEST_F(ApprovalScreensTest, TheVersionSectionFollowsTheChainTheRequestAndTheRole) {
    status->signIn();
    // No steps and no right to set them: nothing shows.
    asAccount(maker);
    ASSERT_TRUE(openInline(kVersionSectionPage));
    // Both reads must have ended first; otherwise a hidden section could simply mean that nothing
    // has loaded yet.
    ASSERT_TRUE(ui->waitFor([&] { return !chain()->isLoading() && !releases()->isLoading(); }));
    EXPECT_FALSE(shown(QStringLiteral("version-approval-section")));
    // The owner may set them.
    asAccount(owner);
    ASSERT_TRUE(openInline(kVersionSectionPage));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("configure-approval-chain")); }));

    setTwoSteps();
    asAccount(maker);
    ASSERT_TRUE(openInline(kVersionSectionPage));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("request-release-approval")); }));
    EXPECT_EQ(prop(QStringLiteral("version-not-requested"), "text").toString(), QStringLiteral("1.2 has not been put up yet"));
    // Three spaces count as no notes. The section answers with a toast and the POST count stays at
    // 0, so the refusal happens before anything is sent.
    ui->root()->setProperty("notes", QStringLiteral("   "));
    tap(QStringLiteral("request-release-approval"));
    ASSERT_TRUE(ui->waitFor([&] { return toast() == QStringLiteral("Add release notes before requesting approval."); }));
    EXPECT_EQ(server.callCount(kReleasesPost), 0);
    // Real notes on the same page: the request goes out with the new text, because the notes are
    // read at the moment of the press.
    ui->root()->setProperty("notes", QStringLiteral("Fixes the export."));
    tap(QStringLiteral("request-release-approval"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-status")); }));
    EXPECT_EQ(bodyOf(kReleasesPost).value(QStringLiteral("releaseNotes")).toString(), QStringLiteral("Fixes the export."));
    EXPECT_EQ(prop(QStringLiteral("version-approval-status"), "label").toString(), QStringLiteral("Waiting"));
    EXPECT_TRUE(shown(QStringLiteral("withdraw-release")));
    EXPECT_FALSE(shown(QStringLiteral("request-release-approval-again")));
}

// Walks the section through failed, loading, loaded and failed refresh while a request for v12
// already exists on the server.
TEST_F(ApprovalScreensTest, TheVersionSectionOffersNothingUntilItsRequestsWereRead) {
    setTwoSteps();
    putUp();
    status->signIn();
    asAccount(maker);
    // Failed: it says so and offers to try again; no "not put up yet", no button that would put
    // the version up a second time.
    server.failWithStatus(kReleasesGet, 500);
    ASSERT_TRUE(openInline(kVersionSectionPage));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-failed")); }));
    EXPECT_EQ(prop(QStringLiteral("version-approval-failed"), "text").toString(), ReleaseApprovalService::kReleasesFailed);
    EXPECT_FALSE(shown(QStringLiteral("request-release-approval")));
    EXPECT_FALSE(shown(QStringLiteral("version-not-requested")));
    // The card's accessible name has to carry the failure too, not just the visible text.
    EXPECT_EQ(prop(QStringLiteral("version-approval-card"), "accessibleName").toString(),
              QStringLiteral("Release approval of 1.2: ") + ReleaseApprovalService::kReleasesFailed);
    snap(QStringLiteral("approvals-version-failed"), QString());

    // Loading: the same.
    server.clearFailure(kReleasesGet);
    // Clearing the failure and holding the route before the retry keeps the loading state on
    // screen until release.
    server.hold(kReleasesGet);
    tap(QStringLiteral("version-approval-retry"));
    waitForHeld(kReleasesGet);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-loading")); }));
    EXPECT_FALSE(shown(QStringLiteral("request-release-approval")));
    EXPECT_FALSE(shown(QStringLiteral("version-not-requested")));
    snap(QStringLiteral("approvals-version-loading"), QString());
    server.release(kReleasesGet);

    // Read: the request in progress, with nothing to put up.
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-status")); }));
    EXPECT_FALSE(shown(QStringLiteral("request-release-approval")));
    EXPECT_TRUE(prop(QStringLiteral("version-approval-card"), "accessibleName").toString().startsWith(
        QStringLiteral("Release approval of 1.2: Waiting on ")));
    EXPECT_EQ(server.callCount(kReleasesPost), 1) << "only the request made before";
    EXPECT_FALSE(shown(QStringLiteral("version-approval-refresh-failed")));

    // A refresh that fails says so above the request read before.
    server.failWithStatus(kReleasesGet, 500);
    // Calls the notifier directly, since the section does not have to offer a refresh button once
    // its request is shown.
    releases()->startLoad();
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-refresh-failed")); }));
    EXPECT_TRUE(shown(QStringLiteral("version-approval-status")));
}

// Two steps are saved beforehand, so an "empty" message here would be plainly untrue.
TEST_F(ApprovalScreensTest, TheStepsPageSaysWhenItCouldNotReadTheSteps) {
    setTwoSteps();
    status->signIn();
    asAccount(owner);
    server.failWithStatus(kChainGet, 500);
    ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-chain-failed")); }));
    EXPECT_EQ(prop(QStringLiteral("approval-chain-failed"), "text").toString(), ReleaseApprovalService::kChainFailed);
    EXPECT_EQ(prop(QStringLiteral("approval-chain-retry"), "label").toString(), QStringLiteral("Try again"));
    EXPECT_FALSE(shown(QStringLiteral("approval-chain-empty"))) << "no claim that there are no steps";
    // A save sends the whole list, so adding a step to a list that was never read could replace
    // the steps already there.
    EXPECT_FALSE(shown(QStringLiteral("add-approval-stage")));
    snap(QStringLiteral("approvals-steps-failed"), QString());

    server.clearFailure(kChainGet);
    tap(QStringLiteral("approval-chain-retry"));
    // The step indexes start at 0, so approval-stage-1 is the second step and its presence shows
    // that the full chain was read.
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-stage-1")); }));
    EXPECT_FALSE(shown(QStringLiteral("approval-chain-failed")));
}

// "Nobody to choose" is a claim about the members, so it must stay hidden while their read has
// failed or is still running.
TEST_F(ApprovalScreensTest, TheStepEditorNeverSaysNobodyWhileTheMembersAreUnknown) {
    const QString membersGet = QStringLiteral("GET /api/v1/tovrin/projects/:projectId/members");
    status->signIn();
    asAccount(owner);
    ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("add-approval-stage")); }));
    // Set once the page is up and before the editor opens, so that the read behind the editor's
    // list of people is the one to fail.
    server.failWithStatus(membersGet, 500);
    tap(QStringLiteral("add-approval-stage"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("stage-editor-sheet")));
    // The members matter for a people step, so the kind is switched before looking for their
    // error.
    QQmlProperty::write(ui->findObject(QStringLiteral("stage-editor-state")), "kind", QStringLiteral("people"));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("stage-members-failed")); }));
    EXPECT_FALSE(shown(QStringLiteral("stage-no-members")));
    EXPECT_FALSE(prop(QStringLiteral("stage-members-failed"), "text").toString().isEmpty());
    snap(QStringLiteral("approvals-step-editor-failed"), QString());

    server.clearFailure(membersGet);
    // Held so that the retry stays in its loading state while the checks run.
    server.hold(membersGet);
    tap(QStringLiteral("stage-members-retry"));
    waitForHeld(membersGet);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("stage-members-loading")); }));
    EXPECT_FALSE(shown(QStringLiteral("stage-no-members")));
    server.release(membersGet);
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("stage-person-") + lead.userId); }));
    EXPECT_FALSE(shown(QStringLiteral("stage-members-failed")));
    EXPECT_FALSE(shown(QStringLiteral("stage-no-members")));
}

// The request is read once successfully before the route fails, because the notice belongs above
// content that is already there.
TEST_F(ApprovalScreensTest, AFailedRefreshOfAShownRequestSaysSoAboveIt) {
    setTwoSteps();
    const ReleaseApproval request = putUp();
    status->signIn();
    asAccount(lead);
    ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", request.id}}));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("release-page")); }));
    EXPECT_FALSE(shown(QStringLiteral("release-refresh-failed")));
    server.failWithStatus(kReleaseGet, 500);
    // The notifier is looked up by request id, the same id the page was opened with, so the reload
    // reaches the page on screen.
    container->get(releaseDetailProvider, request.id)->startLoad();
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("release-refresh-failed")); }));
    EXPECT_EQ(prop(QStringLiteral("release-refresh-failed"), "text").toString(), QStringLiteral("Could not open that release."));
    EXPECT_TRUE(shown(QStringLiteral("release-header"))) << "the request read before stays";
}

// A viewer keeps the button in sight, but pressing it explains the missing right in a toast and
// sends no POST.
TEST_F(ApprovalScreensTest, AViewerSeesThePutUpButtonLocked) {
    setTwoSteps();
    const TeamAccount reader = account(QStringLiteral("reader@example.com"));
    joinProject(reader, ProjectRole::viewer);
    status->signIn();
    asAccount(reader);
    ASSERT_TRUE(openInline(kVersionSectionPage));
    // Whether the button is locked depends on the roles, so they are awaited before locked is
    // read.
    ASSERT_TRUE(rolesLoaded(kApprovalsProject, false));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("request-release-approval")); }));
    EXPECT_TRUE(prop(QStringLiteral("version-approval-section"), "locked").toBool());
    tap(QStringLiteral("request-release-approval"));
    ASSERT_TRUE(ui->waitFor([&] { return toast() == QStringLiteral("View-only access — ask a contributor to put this up"); }));
    EXPECT_EQ(server.callCount(kReleasesPost), 0);
}

// Checks the heading's wording for one and for several requests, how often the list is read, and
// the filter by project.
TEST_F(ApprovalScreensTest, TheWaitingListShowsWhatWaitsOnTheUserAndFollowsSyncs) {
    setTwoSteps();
    putUp();
    status->signIn();
    asAccount(lead);
    ASSERT_TRUE(openInline(kPendingSectionPage));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("pending-approvals-header")); }));
    EXPECT_EQ(prop(QStringLiteral("pending-approvals-header"), "title").toString(), QStringLiteral("A release is waiting on you"));
    // Taken after the first load, so the later checks count the extra reads alone.
    const int loads = server.callCount(kPendingGet);
    // The maker puts these up through a separate service, so the lead's page hears of them through
    // synced(). With v12 from the start that makes 1 + 2 = 3 waiting.
    putUp(QStringLiteral("v13"), QStringLiteral("1.3"));
    putUp(QStringLiteral("v14"), QStringLiteral("1.4"));
    status->synced();
    ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("pending-approvals-header"), "title").toString() ==
                                         QStringLiteral("3 releases are waiting on you"); }));
    EXPECT_EQ(server.callCount(kPendingGet), loads + 1);
    // Starting a sync changes the status but not the time of the last sync. The pause gives an
    // unwanted read time to show up in the count.
    status->startSyncing();
    ui->settle(200);
    EXPECT_EQ(server.callCount(kPendingGet), loads + 1) << "an unchanged sync time reads nothing";

    // On another project's page none of them show.
    ASSERT_TRUE(openInline(kPendingSectionPage, {{"projectId", QStringLiteral("p2")}}));
    ui->settle(300);
    EXPECT_FALSE(shown(QStringLiteral("pending-approvals-section")));
}

// The pages and sheets as each account sees them, one test per window width and theme.
class ApprovalScreenshots : public ApprovalScreensTest, public testing::WithParamInterface<ScreenLook> {};

// Prepares one request in each of four outcomes, then visits the pages as the owner, the lead and
// the maker. The server data is built through the services, so the screens have just the final
// states to show.
TEST_P(ApprovalScreenshots, EveryPageAndSheet) {
    setTwoSteps();
    const ReleaseApproval pending = putUp(QStringLiteral("v12"), QStringLiteral("1.2"));
    const ReleaseApproval rejected = putUp(QStringLiteral("v13"), QStringLiteral("1.3"));
    // One rejection at the first step is enough to end the request; the owner is not asked.
    ASSERT_TRUE(await(approvalsOf(lead)->decide(rejected.id, QStringLiteral("The changelog misses the export fix."), ApprovalVerdict::reject)).ok());
    const ReleaseApproval withdrawn = putUp(QStringLiteral("v14"), QStringLiteral("1.4"));
    ASSERT_TRUE(await(approvalsOf(maker)->cancel(withdrawn.id)).ok());
    // An approved request has to pass both steps in chain order, so the lead decides before the
    // owner.
    const ReleaseApproval approved = putUp(QStringLiteral("v15"), QStringLiteral("1.5"));
    ASSERT_TRUE(await(approvalsOf(lead)->decide(approved.id, std::nullopt, ApprovalVerdict::approve)).ok());
    ASSERT_TRUE(await(approvalsOf(owner)->decide(approved.id, std::nullopt, ApprovalVerdict::approve)).ok());
    status->signIn();
    const bool dark = GetParam().dark;
    // Added to each snapshot name so that the looks do not share names.
    const QString suffix = GetParam().suffix();
    const QSize size(GetParam().width, 900);
    asAccount(owner);
    ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}, size, dark));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-stage-1")); }));
    snap(QStringLiteral("approvals-steps"), suffix);
    // Tapping an existing step opens it in the editor. This is the owner's people step, so its
    // person row is awaited before the snapshot.
    tap(QStringLiteral("approval-stage-1"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("stage-person-") + owner.userId));
    snap(QStringLiteral("approvals-step-editor"), suffix);

    asAccount(lead);
    ASSERT_TRUE(open(QStringLiteral("ProjectReleasesScreen.qml"), {{"projectId", kApprovalsProject}}, size, dark));
    // Four cards: one pending, one rejected, one withdrawn and one approved.
    ASSERT_TRUE(ui->waitFor([&] { return releases()->cards()->count() == 4 && !releases()->isLoading(); }));
    snap(QStringLiteral("approvals-releases"), suffix);
    // The pairs hold pointers to the requests above, which outlive the loop, so no request is
    // copied. std::pair deduces const char * for the names, which gives the four entries the one
    // type that the braced list needs.
    for (const auto &[request, name] : {std::pair{&pending, "pending"}, std::pair{&rejected, "rejected"},
                                        std::pair{&withdrawn, "withdrawn"}, std::pair{&approved, "approved"}}) {
        ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", request->id}}, size, dark));
        ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("release-page")); }));
        snap(QStringLiteral("approvals-request-") + QLatin1String(name), suffix);
    }
    // The loop ended on the approved request, so the pending one is opened again; it is the one
    // still waiting on the lead's decision.
    ASSERT_TRUE(open(QStringLiteral("ReleaseApprovalScreen.qml"), {{"approvalId", pending.id}}, size, dark));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("reject-release-detail")); }));
    tap(QStringLiteral("reject-release-detail"));
    ASSERT_TRUE(ui->waitForItem(QStringLiteral("reject-release-sheet")));
    snap(QStringLiteral("approvals-reason-sheet"), suffix);

    asAccount(maker);
    // The empty braces stand for no properties and are needed to reach the size argument. The page
    // shows v12, the pending request.
    ASSERT_TRUE(openInline(kVersionSectionPage, {}, size, dark));
    ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-status")); }));
    snap(QStringLiteral("approvals-version-section"), suffix);
}

// looksAt turns the three widths into the looks handed to the test, each with its width, theme and
// suffix; lookName supplies the test names.
INSTANTIATE_TEST_SUITE_P(Looks, ApprovalScreenshots, testing::ValuesIn(looksAt({719, 720, 1200})), lookName);

// Takes the failure states at two widths in two themes, four rounds in one test. The chain and the
// request are set up once, and each block clears its failure after use so that it does not leak
// into the next one.
TEST_F(ApprovalScreensTest, FailureStateScreenshots) {
    setTwoSteps();
    status->signIn();
    const QString membersGet = QStringLiteral("GET /api/v1/tovrin/projects/:projectId/members");
    putUp();
    for (const int width : {719, 1200})
        for (const bool dark : {false, true}) {
            // Gives names such as "-719-dark" and "-1200-light", built by hand because this test
            // has no ScreenLook parameter.
            const QString suffix = QStringLiteral("-%1-%2").arg(width).arg(dark ? "dark" : "light");
            const QSize size(width, 900);
            // The failure is set before the account switch, so the new container's first read of
            // the requests already meets it.
            server.failWithStatus(kReleasesGet, 500);
            asAccount(maker);
            ASSERT_TRUE(openInline(kVersionSectionPage, {}, size, dark));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("version-approval-failed")); }));
            snap(QStringLiteral("approvals-version-failed"), suffix);
            server.clearFailure(kReleasesGet);

            server.failWithStatus(kChainGet, 500);
            asAccount(owner);
            ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}, size, dark));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("approval-chain-failed")); }));
            snap(QStringLiteral("approvals-steps-failed"), suffix);
            server.clearFailure(kChainGet);

            server.failWithStatus(membersGet, 500);
            // Switching to the owner again drops the notifier whose read of the steps has just
            // failed, so the page opens with a fresh read and shows the add button.
            asAccount(owner);
            ASSERT_TRUE(open(QStringLiteral("ApprovalChainScreen.qml"), {{"projectId", kApprovalsProject}}, size, dark));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("add-approval-stage")); }));
            tap(QStringLiteral("add-approval-stage"));
            ASSERT_TRUE(ui->waitForItem(QStringLiteral("stage-editor-sheet")));
            QQmlProperty::write(ui->findObject(QStringLiteral("stage-editor-state")), "kind", QStringLiteral("people"));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("stage-members-failed")); }));
            snap(QStringLiteral("approvals-step-editor-failed"), suffix);
            server.clearFailure(membersGet);

            server.failWithStatus(kReleasesGet, 500);
            asAccount(lead);
            ASSERT_TRUE(open(QStringLiteral("ProjectReleasesScreen.qml"), {{"projectId", kApprovalsProject}}, size, dark));
            ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("releases-load"), "failed").toBool(); }));
            snap(QStringLiteral("approvals-releases-failed"), suffix);
            server.clearFailure(kReleasesGet);
            // The refresh message needs a list that was read before, so the retry must succeed
            // before the route is made to fail again.
            tap(QStringLiteral("empty-state-action"));
            ASSERT_TRUE(ui->waitFor([&] { return shown(QStringLiteral("releases-list")); }));
            server.failWithStatus(kReleasesGet, 500);
            tap(QStringLiteral("refresh-releases"));
            ASSERT_TRUE(ui->waitFor([&] { return prop(QStringLiteral("releases-message"), "failed").toBool(); }));
            snap(QStringLiteral("approvals-releases-refresh-failed"), suffix);
            server.clearFailure(kReleasesGet);
        }
}
