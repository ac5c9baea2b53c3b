/*
 * Checks how records held back from syncing become rows of a list. The model tests pass held items
 * to setEntries() and read the rows back by key, by value and through the signals sent. The
 * refusal test goes one step further out: it publishes a state through a notifier, lets
 * SyncStatusView fill the model, and then changes the project roles to see the row's sentence
 * follow.
 */
#include "features/account/presentation/sync_status_view.h"
#include "features/account/presentation/unsynced_list_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Status = SyncHeldEntry::Status;

// Builds an item whose direction, kind and id make up its row key: held("b", false, ...) becomes
// "out/task/b", and an incoming one starts with "in/". Without a name the row falls back to a
// general title.
SyncHeldItem held(const QString &id, bool incoming, Status status, const QString &name = {}) {
    SyncHeldItem item(SyncHeldEntry{QStringLiteral("task"), id, incoming, status, QStringLiteral("Why."), 2, {}});
    item.name = name;
    return item;
}

// Keys in row order, so one comparison checks both which rows exist and where they stand.
QStringList keys(const KeyedListModel &model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.keyAt(i);
    return out;
}

// The model is watched from before its first list; every delivery keeps its invariants.
class UnsyncedModel : public ::testing::Test {
protected:
    // Declared before the tester, which takes its address and must be destroyed first. In Fatal
    // mode a broken model rule ends the test run at the offending change.
    UnsyncedListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

// Rows come grouped by cause (a list view's sections need each group in one run), the oldest
// first within a group.
TEST_F(UnsyncedModel, RowsAreGroupedByCauseInAFixedOrder) {
    // The input is mixed on purpose. Forbidden comes first with b and e in the order given, then
    // Quarantined g, Replaced d, Refused f, Waiting a and KeyMoved c, whether a row is incoming or
    // outgoing.
    model.setEntries({held(QStringLiteral("a"), true, Status::Waiting), held(QStringLiteral("b"), false, Status::Forbidden),
                      held(QStringLiteral("c"), false, Status::KeyMoved), held(QStringLiteral("d"), false, Status::Replaced),
                      held(QStringLiteral("e"), false, Status::Forbidden), held(QStringLiteral("f"), true, Status::Refused),
                      held(QStringLiteral("g"), false, Status::Quarantined)});
    EXPECT_EQ(keys(model), (QStringList{"out/task/b", "out/task/e", "out/task/g", "out/task/d", "in/task/f", "in/task/a", "out/task/c"}));
    const QVariantMap first = model.get(0);
    EXPECT_EQ(first.value(QStringLiteral("section")).toString(), SyncHeldUsecases::kSectionRefused);
    EXPECT_EQ(first.value(QStringLiteral("title")).toString(), QStringLiteral("A task on this device"));
    EXPECT_EQ(first.value(QStringLiteral("actions")).toStringList(), (QStringList{"retry", "take", "dismiss"}));
    EXPECT_EQ(model.actionLabel(QStringLiteral("take")), QStringLiteral("Use the account's version"));
    // The row is found by its key and not by its position, and the result joins the action with
    // the row's title, so equal buttons on different rows can be told apart by name.
    EXPECT_EQ(model.actionName(QStringLiteral("out/task/b"), QStringLiteral("dismiss")), QString::fromUtf8("Dismiss “A task on this device”"));
}

// A new list reaches the view as the rows that changed: a dismissed entry is one removal, a
// renamed record one data change; never a reset.
TEST_F(UnsyncedModel, ANewListIsDeliveredAsRowChanges) {
    // The first list is set before the spies exist, so its own insertions are not counted.
    model.setEntries({held(QStringLiteral("a"), false, Status::Forbidden, QStringLiteral("Alpha")),
                      held(QStringLiteral("b"), false, Status::Forbidden, QStringLiteral("Beta")),
                      held(QStringLiteral("c"), true, Status::Waiting)});
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Against the list above, a has a new name, b is gone and c is the same. That makes one data
    // change and one removal; c only moves up from row 2 to row 1 and must not be reported as
    // changed.
    model.setEntries({held(QStringLiteral("a"), false, Status::Forbidden, QStringLiteral("Alpha, renamed")),
                      held(QStringLiteral("c"), true, Status::Waiting)});
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(model.get(0).value(QStringLiteral("title")).toString(), QStringLiteral("Alpha, renamed"));
    model.setEntries({});
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(resets.size(), 0);
}

// Gives the test a public way to publish a state, standing in for whatever drives the notifier in
// the program.
class StatusShown final : public SyncStatusNotifier {
public:
    void show(SyncStatusState next) { setState(std::move(next)); }
};

// A refused change is told by the role the account has on its project, as the roles are known
// now: the list follows them when they change.
TEST(UnsyncedRefusals, TheSentenceFollowsTheAccountsRoleOnTheProject) {
    auto status = std::make_shared<StatusShown>();
    SyncStatusState state;
    state.activity = SyncActivity::Waiting;
    SyncHeldItem kept = held(QStringLiteral("t1"), false, Status::Forbidden, QStringLiteral("Kept task"));
    kept.onDevice = true;
    // This is the project whose role decides the sentence; the cases below use p1 for a match and
    // p2 for a miss.
    kept.belongsTo = QStringLiteral("p1");
    state.held = {kept};
    // Published before the view is made, so the view has to pick up the current state when it is
    // built and not just later changes.
    status->show(state);
    SyncStatusView view(status, nullptr);
    auto roles = std::make_shared<SyncProjectRoles>();
    view.setProjectRoles(roles);
    // Reads row 0 afresh on each call, which is the only row as the state holds one item.
    const auto sentence = [&] { return view.unsynced()->get(0).value(QStringLiteral("sentence")).toString(); };

    const QString none = QStringLiteral(
        "This project belongs to another account, or your access to it has ended, so the account did not take your change. "
        "It stays on this device.");
    const QString viewer = QStringLiteral(
        "You can view this project but not change it, so the account did not take your change. The account's version is unchanged.");
    const QString unknown = QStringLiteral("The account did not take your change. The account's version is unchanged.");
    EXPECT_EQ(sentence(), unknown) << "no roles known yet";
    struct Case {
        const char *roles;
        // nullopt and an empty hash are different answers: the first means the roles are not
        // known, the second that they are known and include no project, so p1 belongs to someone
        // else or access has ended.
        std::optional<QHash<QString, SyncProjectAccess>> access;
        QString sentence;
    } cases[] = {
        {"no role on it (another account's project)", QHash<QString, SyncProjectAccess>{{QStringLiteral("p2"), SyncProjectAccess::View}}, none},
        {"a viewer", QHash<QString, SyncProjectAccess>{{QStringLiteral("p1"), SyncProjectAccess::View}}, viewer},
        {"roles not known", std::nullopt, unknown},
        {"no roles at all", QHash<QString, SyncProjectAccess>{}, none},
    };
    // One view serves all cases, and each expected sentence differs from the one before it, so a
    // missed update shows as the previous sentence. It is read straight after setAccess(), with no
    // event loop between, so the update must arrive at once.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.roles);
        roles->setAccess(c.access);
        EXPECT_EQ(sentence(), c.sentence);
    }
}

// Ids are plain strings to the view, so each must lead back to its own action, and an unknown id
// must give no action. A new action has to be added to this list by hand to be covered.
TEST_F(UnsyncedModel, ActionIdsRoundTrip) {
    for (SyncHeldAction a : {SyncHeldAction::Open, SyncHeldAction::Retry, SyncHeldAction::TakeAccountCopy, SyncHeldAction::Reapply,
                             SyncHeldAction::Dismiss})
        EXPECT_EQ(UnsyncedListModel::actionFromId(UnsyncedListModel::actionId(a)), a);
    EXPECT_FALSE(UnsyncedListModel::actionFromId(QStringLiteral("delete")));
}

} // namespace
} // namespace tovrin
