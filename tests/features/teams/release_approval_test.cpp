/*
 * Pins the wording, the limits and the JSON form of release approvals, with no server or account
 * involved. The first tests feed values to the text functions of ReleaseApprovalUsecases, largely
 * through tables of input and expected sentence. The later ones read replies with
 * ReleaseApprovalReplies, change chains with ApprovalChainEdits and write them out again. Reading
 * and writing belong together: a step read from the server is later sent back, so anything this
 * code does not understand must survive the trip. That is why the written chains are compared as
 * bytes and not as parsed JSON.
 */
#include "core/network/api_failure.h"
#include "features/teams/domain/approval_chain_edits.h"
#include "features/teams/domain/release_approval_usecases.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tovrin;

namespace {

using U = ReleaseApprovalUsecases;

ApprovalPerson person(const QString &email, std::optional<QString> name = std::nullopt) { return {email, std::move(name)}; }

// Makes n people whose addresses are single letters, A, B, C and so on. They have no name, so the
// label of each is just that letter and the expected sentences stay short.
QList<ApprovalPerson> people(int n) {
    QList<ApprovalPerson> out;
    for (int i = 0; i < n; ++i)
        out.append(person(QChar(u'A' + i)));
    return out;
}

// Text that is not a JSON object gives an empty object here, so a slip in a test's literal reads
// as a reply without any keys.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

} // namespace

TEST(ReleaseApprovalTexts, WaitingOnAndOverlap) {
    // At most two people are named and the rest become a count, in the singular at one: three
    // people give "A, B and 1 other", five give "A, B and 3 others". The verb of the note follows
    // the number too, "covers" for one person and "cover" for more. With nobody there is no note,
    // while the waiting text still says so.
    const struct {
        int count;
        const char *waiting;
        const char *overlap; // nullptr: no note
    } cases[] = {
        {0, "Waiting on nobody", nullptr},
        {1, "Waiting on A", "A covers more than one step, so this chain can be signed off by fewer people than it has steps."},
        {2, "Waiting on A and B", "A and B cover more than one step, so this chain can be signed off by fewer people than it has steps."},
        {3, "Waiting on A, B and 1 other",
         "A, B and 1 other cover more than one step, so this chain can be signed off by fewer people than it has steps."},
        {5, "Waiting on A, B and 3 others",
         "A, B and 3 others cover more than one step, so this chain can be signed off by fewer people than it has steps."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(U::waitingOn(people(c.count)), QString::fromUtf8(c.waiting));
        EXPECT_EQ(U::overlapNote(people(c.count)), c.overlap ? std::optional(QString::fromUtf8(c.overlap)) : std::nullopt);
    }
    // The name is trimmed before it is put in front of the address, and a name of blanks counts as
    // none.
    EXPECT_EQ(person(QStringLiteral("a@x.io"), QStringLiteral("  Ann ")).label(), QStringLiteral("Ann · a@x.io"));
    EXPECT_EQ(person(QStringLiteral("a@x.io"), QStringLiteral("  ")).label(), QStringLiteral("a@x.io"));
    // A decision or request that names nobody reads "Someone", never " · Approved".
    EXPECT_EQ(person(QString()).label(), QStringLiteral("Someone"));
    EXPECT_EQ(person(QString(), QStringLiteral(" ")).label(), QStringLiteral("Someone"));
    // join() itself names everyone. Three entries come out in full here, whereas waitingOn()
    // shortens three people to two names and a count.
    EXPECT_EQ(U::join({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}), QStringLiteral("A, B and C"));
}

TEST(ReleaseApprovalTexts, SummaryCountAndStep) {
    ReleaseApproval r;
    // The base request is on the first of three steps with one of two approvals given. Each case
    // below copies it and changes only the status, the stalled flag and the decisions.
    r.stages = {StageProgress{}, StageProgress{}, StageProgress{}};
    r.currentStage = 0;
    r.required = 2;
    r.approvals = 1;
    r.pendingOn = people(2);
    const ApprovalDecision approve{person(QStringLiteral("a@x.io")), ApprovalVerdict::approve, {}, std::nullopt};
    const ApprovalDecision reject{person(QStringLiteral("b@x.io"), QStringLiteral("Bea")), ApprovalVerdict::reject, {},
                                  QStringLiteral("Not yet")};
    // Count and step are shown only while a request is pending: the decided and withdrawn cases
    // still carry two required approvals and three steps, yet get neither label. A rejected
    // summary names the person whose verdict was reject, so with {approve, reject} it is Bea and
    // not the first decision. Without such a decision it is just "Rejected".
    const struct {
        const char *name;
        ApprovalStatus status;
        bool stalled;
        QList<ApprovalDecision> decisions;
        QString summary;
        std::optional<QString> count, step;
    } cases[] = {
        {"pending", ApprovalStatus::pending, false, {}, "Waiting on A and B", "1 of 2 approvals", "Step 1 of 3"},
        {"stalled", ApprovalStatus::pending, true, {}, "Nobody left who can approve this step", "1 of 2 approvals", "Step 1 of 3"},
        {"approved", ApprovalStatus::approved, false, {}, "Cleared to ship", std::nullopt, std::nullopt},
        {"withdrawn", ApprovalStatus::cancelled, false, {}, "Withdrawn", std::nullopt, std::nullopt},
        {"rejected with a reason", ApprovalStatus::rejected, false, {approve, reject}, "Rejected by Bea · b@x.io", std::nullopt,
         std::nullopt},
        {"rejected without one", ApprovalStatus::rejected, false, {approve}, "Rejected", std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseApproval x = r;
        x.status = c.status;
        x.stalled = c.stalled;
        x.decisions = c.decisions;
        EXPECT_EQ(U::summary(x), c.summary);
        EXPECT_EQ(U::countLabel(x), c.count);
        EXPECT_EQ(U::stepLabel(x), c.step);
    }
    // A reply that names no current step (or one past the end) gives no "Step 0 of 3".
    for (const int current : {-1, 3, 7}) {
        // With three steps the valid positions are 0 to 2. A reply without a current step is read
        // as -1, and 3 is the first position past the end.
        ReleaseApproval unplaced = r;
        unplaced.currentStage = current;
        EXPECT_EQ(U::stepLabel(unplaced), std::nullopt) << current;
    }
    // One step that needs one approval gets neither label, even though its position 0 is valid:
    // there is nothing to count.
    ReleaseApproval single = r;
    single.required = 1;
    single.stages = {StageProgress{}};
    EXPECT_EQ(U::countLabel(single), std::nullopt);
    EXPECT_EQ(U::stepLabel(single), std::nullopt);
}

TEST(ReleaseApprovalTexts, StageNamesAndDescriptions) {
    EXPECT_EQ(U::stageName(QStringLiteral("  QA  "), 0), QStringLiteral("QA"));
    // The position counts from 0 and the name made from it counts from 1, so 2 gives "Stage 3".
    EXPECT_EQ(U::stageName(QStringLiteral("   "), 2), QStringLiteral("Stage 3"));
    const auto role = [](std::optional<ProjectRole> r, int required) {
        ApprovalStage s;
        s.minimumRole = r;
        s.required = required;
        return s;
    };
    const auto chosen = [](int ids, int required) {
        ApprovalStage s;
        s.kind = StageKind::people;
        for (int i = 0; i < ids; ++i)
            s.userIds.append(QString::number(i));
        s.required = required;
        return s;
    };
    // A role step reads "Any" when one approval is enough and gives a number with the plural
    // otherwise. No least role reads as maintainer, which is also what chainBody writes for it. A
    // step of chosen people compares the approvals needed with the people chosen: 2 of 3, or "All
    // 3" when both are equal. In the last case 0 is raised to 1 first, which equals the one person
    // chosen, hence "All 1 chosen".
    const struct {
        ApprovalStage stage;
        const char *text;
    } cases[] = {
        {role(ProjectRole::maintainer, 1), "Any maintainer"},
        {role(std::nullopt, 1), "Any maintainer"},
        {role(ProjectRole::viewer, 1), "Any viewer"},
        {role(ProjectRole::owner, 3), "3 owners or above"},
        {chosen(0, 1), "Nobody chosen yet"},
        {chosen(3, 2), "2 of 3 chosen"},
        {chosen(3, 3), "All 3 chosen"},
        // Counts below one from the server read as one.
        {role(ProjectRole::maintainer, -3), "Any maintainer"},
        {role(ProjectRole::owner, 0), "Any owner"},
        {chosen(3, -1), "1 of 3 chosen"},
        {chosen(1, 0), "All 1 chosen"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(U::describe(c.stage), QString::fromUtf8(c.text)) << c.text;
}

TEST(ReleaseApprovalTexts, NotesAndReasonLimits) {
    const QString pad = QStringLiteral("  \n");
    // Blanks at both ends are left out of the count. pad adds three characters on each side, so
    // this text is 20006 long and still passes; the next one is a single character over the limit
    // without any padding.
    EXPECT_EQ(U::validateReleaseNotes(pad + QString(20000, u'x') + pad), std::nullopt);
    EXPECT_EQ(U::validateReleaseNotes(QString(20001, u'x')), U::kNotesTooLong);
    EXPECT_EQ(U::validateReleaseNotes(QStringLiteral("   ")), U::kNotesMissing);
    EXPECT_EQ(U::validateReason(pad + QString(1000, u'x') + pad), std::nullopt);
    EXPECT_EQ(U::validateReason(QString(1001, u'x')), U::kReasonTooLong);
    EXPECT_EQ(U::validateReason(QStringLiteral("  ")), U::kReasonMissing);
    EXPECT_EQ(U::validateReason(std::nullopt), U::kReasonMissing);

    // Limits count characters: a character outside the basic plane is one, not two.
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(face.size(), 2);
    // These 20000 characters take up 40000 code units, so a limit checked with size() would refuse
    // them.
    EXPECT_EQ(U::validateReleaseNotes(face.repeated(20000)), std::nullopt);
    EXPECT_EQ(U::validateReleaseNotes(face.repeated(20001)), U::kNotesTooLong);
    EXPECT_EQ(U::validateReason(face.repeated(1000)), std::nullopt);
    EXPECT_EQ(U::validateReason(face.repeated(1001)), U::kReasonTooLong);
}

TEST(ReleaseApprovalTexts, ClippingNeverCutsACharacterInHalf) {
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The limit and the count are in whole characters, not code units. In the second case a, the
    // face and b are 3 characters in 4 units; a limit of 2 keeps a and the whole face, which is 3
    // units. A plain cut after 2 units would leave half of the face behind.
    const struct {
        QString text;
        int limit;
        QString clipped;
        qsizetype count;
    } cases[] = {
        {QStringLiteral("abc"), 2, QStringLiteral("ab"), 3},
        {QStringLiteral("a") + face + QStringLiteral("b"), 2, QStringLiteral("a") + face, 3},
        {face.repeated(3), 2, face.repeated(2), 3},
        {face + QStringLiteral("x"), 1, face, 2},
        // A lone half counts as one and is kept as it is.
        {QString(QChar(0xD83D)) + QStringLiteral("x"), 1, QString(QChar(0xD83D)), 2},
        {QString(), 5, QString(), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(U::clipped(c.text, c.limit), c.clipped);
        EXPECT_EQ(U::characterCount(c.text), c.count);
    }
    // A step's name stops at 60 characters without a broken pair at its end.
    const ApprovalStage stage = StageEditorRules::build(0, face.repeated(70), StageKind::role, ProjectRole::maintainer, {}, 1);
    // 60 faces are 120 code units. A limit of 60 code units would have left only 30 of them.
    EXPECT_EQ(stage.name, face.repeated(60));
}

TEST(ReleaseApprovalReplies, AReplyLackingEveryKeyTakesTheDefaults) {
    // A missing requestedAt reads as the current time. The second taken off keeps the comparison
    // below true even for a time cut to whole seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const ReleaseApproval a = ReleaseApprovalReplies::approval(QJsonObject());
    EXPECT_TRUE(a.id.isEmpty() && a.projectId.isEmpty() && a.versionId.isEmpty() && a.versionName.isEmpty());
    EXPECT_EQ(a.requestedBy, ApprovalPerson{});
    EXPECT_EQ(a.status, ApprovalStatus::pending);
    // -1 means no current step. A default of 0 would claim that the request is on its first step,
    // and stepLabel() would then show it.
    EXPECT_EQ(a.currentStage, -1);
    EXPECT_EQ(a.approvals, 0);
    EXPECT_EQ(a.required, 0);
    EXPECT_TRUE(a.stages.isEmpty() && a.pendingOn.isEmpty() && a.decisions.isEmpty() && a.sharedApprovers.isEmpty());
    EXPECT_FALSE(a.stalled || a.canDecide || a.canCancel);
    EXPECT_GE(a.requestedAt, before);
    // chain() takes the text of the reply where approval() takes a parsed object, because steps it
    // does not understand are kept as the text they came in.
    const ApprovalChain empty = ReleaseApprovalReplies::chain("{}");
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.canConfigure);
}

TEST(ReleaseApprovalReplies, ReadsARequestAndItsSteps) {
    // Some oddities are tolerated. The 7 and the 3 are no objects and drop out of their lists, the
    // unknown state "paused" reads as waiting, the unknown verdict "nope" as approve, and a person
    // that is no object as nobody. The unreadable decidedAt does not stop the reading either.
    // Wrong types for other keys are stricter, as the next test shows.
    const ReleaseApproval a = ReleaseApprovalReplies::approval(parse(R"({
        "id": "r1", "status": "rejected", "currentStage": 1, "approvals": 1, "required": 2,
        "requestedBy": {"email": "o@x.io", "displayName": "Olive", "userId": "u1"},
        "requestedAt": "2026-03-01T10:00:00Z",
        "stages": [{"name": "QA", "state": "done", "approvedBy": [{"email": "q@x.io"}, 7]}, {"state": "paused"}, 3],
        "decisions": [{"person": {"email": "q@x.io"}, "verdict": "nope", "decidedAt": "garbage"},
                      {"person": "not an object", "verdict": "reject", "reason": "Not yet", "stageIndex": 1}],
        "pendingOn": [{"email": "p@x.io"}], "canDecide": true, "decidedAt": "2026-03-02T10:00:00Z"})"));
    EXPECT_EQ(a.status, ApprovalStatus::rejected);
    EXPECT_EQ(a.requestedBy.label(), QStringLiteral("Olive · o@x.io"));
    // Date-times are compared as moments, so this holds in whatever time zone the test runs.
    EXPECT_EQ(a.requestedAt, QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC).toLocalTime());
    ASSERT_EQ(a.stages.size(), 2);
    EXPECT_EQ(a.stages[0].approvedBy, QList<ApprovalPerson>{person(QStringLiteral("q@x.io"))});
    // The second step has no name, so it gets one from its position.
    EXPECT_EQ(a.stages[1].name, QStringLiteral("Stage 2"));
    EXPECT_EQ(a.stages[1].state, StageState::waiting);
    ASSERT_EQ(a.decisions.size(), 2);
    EXPECT_EQ(a.decisions[0].verdict, ApprovalVerdict::approve);
    EXPECT_EQ(a.decisions[1].person, ApprovalPerson{});
    EXPECT_EQ(a.decisions[1].reason, QStringLiteral("Not yet"));
    EXPECT_TRUE(a.canDecide);
}

TEST(ReleaseApprovalReplies, AWrongTypeFailsTheWholeReply) {
    // Each reply has one value of a wrong type, such as "2" as text or 1.5 where a whole number
    // belongs. The chain is refused as a whole and not repaired, because a chain that was read is
    // later saved: a user id dropped while reading would be lost on the server with the next save.
    const char *replies[] = {
        R"({"stages": [{"name": "QA", "kind": "people", "userIds": ["u1", 2]}]})",
        R"({"stages": [{"required": "2"}]})",
        R"({"stages": [{"required": 1.5}]})",
        R"({"canConfigure": "yes"})",
        R"({"sharedApprovers": [{"email": "a@x.io", "userId": 12}]})",
        R"({"stages": [{"name": 4}]})",
    };
    for (const char *reply : replies)
        EXPECT_THROW(ReleaseApprovalReplies::chain(reply), ApiFormatError) << reply;
    EXPECT_THROW(ReleaseApprovalReplies::approval(parse(R"({"currentStage": "1"})")), ApiFormatError);
    EXPECT_THROW(ReleaseApprovalReplies::approval(parse(R"({"canCancel": 1})")), ApiFormatError);
}

TEST(ReleaseApprovalReplies, ChainStepsAndTheirSavedForm) {
    // Five elements give four steps. The string is dropped, so the people step, third in the text,
    // ends up at position 1 and is named "Stage 2" after that position.
    const ApprovalChain chain = ReleaseApprovalReplies::chain(R"({"canConfigure": true, "stages": [
        {"index": 0, "name": "Leads", "kind": "role", "required": 2, "minimumRole": "maintainer"},
        "skipped",
        {"kind": "people", "userIds": ["u1", "u2"]},
        {"name": "Sign-off", "minimumRole": "admin"},
        {"name": "Anyone", "minimumRole": null}]})");
    ASSERT_EQ(chain.stages.size(), 4);
    EXPECT_TRUE(chain.canConfigure);
    EXPECT_EQ(chain.stages[1].index, 1) << "positions count the kept objects";
    EXPECT_EQ(chain.stages[1].name, QStringLiteral("Stage 2"));
    EXPECT_EQ(chain.stages[1].kind, StageKind::people);
    // The reply gives no number of approvals for this step, and a missing one reads as 1.
    EXPECT_EQ(chain.stages[1].required, 1);
    // A least role this version does not know fails closed and goes back unchanged.
    EXPECT_EQ(chain.stages[2].minimumRole, ProjectRole::owner);
    EXPECT_TRUE(chain.stages[2].isReadOnly());
    EXPECT_FALSE(chain.stages[0].isReadOnly());
    EXPECT_EQ(chain.stages[3].minimumRole, std::nullopt);

    // The bytes as sent: members in the documented order, not sorted.
    EXPECT_EQ(ReleaseApprovalReplies::chainBody(chain.stages),
              QByteArray(R"({"stages":[{"name":"Leads","kind":"role","required":2,"minimumRole":"maintainer"},)"
                         R"({"name":"Stage 2","kind":"people","required":1,"userIds":["u1","u2"]},)"
                         R"({"name":"Sign-off","kind":"role","required":1,"minimumRole":"admin"},)"
                         R"({"name":"Anyone","kind":"role","required":1,"minimumRole":"maintainer"}]})"));
}

TEST(ReleaseApprovalReplies, AStepOfAnUnknownKindIsKeptAndSentBackUnchanged) {
    // Members out of any sorted order, an integer past 64 bits, a number written with an
    // exponent, an escaped name and blanks: all go back exactly as they came.
    const QByteArray quorum = R"({"seats": ["u2", "u1"], "name": "Bo\u0061rd", "kind": "quorum",
        "required": {"share": 5e-1, "of": 123456789012345678901234567890}, "description": "Half of the board"})";
    // The 7 stands between the two steps and is dropped, so the unknown step is the third element
    // of the text but the second of the list. Its text has to be cut from the right element.
    const QByteArray reply = R"({"canConfigure": true, "stages": [{"name": "Leads", "kind": "role", "minimumRole": "maintainer"}, 7, )" +
                             quorum + R"(], "sharedApprovers": []})";
    const ApprovalChain chain = ReleaseApprovalReplies::chain(reply);
    ASSERT_EQ(chain.stages.size(), 2);
    const ApprovalStage &kept = chain.stages[1];
    EXPECT_TRUE(kept.isReadOnly());
    // The name is decoded for display, while the kept text below still has the escape as it was
    // written.
    EXPECT_EQ(kept.name, QStringLiteral("Board"));
    EXPECT_EQ(kept.description, QStringLiteral("Half of the board"));
    EXPECT_EQ(kept.unknownKind, quorum);

    // Another step's edit, a move and a new step all send it back as it came; it cannot be edited.
    EXPECT_EQ(ApprovalChainEdits::replaced(chain.stages, 1, chain.stages[0]), std::nullopt);
    const ApprovalStage renamed = StageEditorRules::build(0, QStringLiteral("QA"), StageKind::role, ProjectRole::contributor, {}, 1);
    const QByteArray qa = R"({"name":"QA","kind":"role","required":1,"minimumRole":"contributor"})";
    // Only step 0 changes here, but the whole chain is sent, so the untouched unknown step travels
    // with every edit of another one.
    EXPECT_EQ(ReleaseApprovalReplies::chainBody(*ApprovalChainEdits::replaced(chain.stages, 0, renamed)),
              R"({"stages":[)" + qa + ',' + quorum + "]}");
    // Moves the step at position 1 up by one, which puts the unknown step in front. Its text must
    // go along with it and not stay tied to the old position.
    EXPECT_EQ(ReleaseApprovalReplies::chainBody(*ApprovalChainEdits::moved(chain.stages, 1, -1)),
              R"({"stages":[)" + quorum + R"(,{"name":"Leads","kind":"role","required":1,"minimumRole":"maintainer"}]})");
    EXPECT_EQ(ReleaseApprovalReplies::chainBody(ApprovalChainEdits::added(chain.stages, renamed)),
              R"({"stages":[{"name":"Leads","kind":"role","required":1,"minimumRole":"maintainer"},)" + quorum + ',' + qa + "]}");

    // The reply's own text counts, its last "stages" as when it is read.
    const ApprovalChain twice = ReleaseApprovalReplies::chain(R"({"stages": [{"kind": "old"}], "st\u0061ges": [ {"kind" : "new"} ]})");
    ASSERT_EQ(twice.stages.size(), 1);
    EXPECT_EQ(twice.stages[0].unknownKind, QByteArray(R"({"kind" : "new"})"));
}

TEST(ReleaseApprovalReplies, RequestsWithoutAnIdAreLeftOutOfAList) {
    // The first entry has no id and the second an empty one. A request is loaded, decided and
    // cancelled by its id, so an entry without one could not be acted on. Only the list leaves
    // them out: a single approval without an id is still read, with the id empty.
    const QList<ReleaseApproval> list = ReleaseApprovalReplies::approvals(
        parse(R"({"approvals": [{"versionId": "v1"}, {"id": "", "versionId": "v1"}, {"id": "r2", "versionId": "v1"}]})"));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().id, QStringLiteral("r2"));
}
