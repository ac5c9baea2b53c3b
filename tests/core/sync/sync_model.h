#pragma once

// A model check of the whole sync: an owner, two contributors (one with two devices) and a viewer
// share projects on the stand-in; each device is the program as it wires itself, and every change
// goes through the services and state holders the screens use, gated as the screens gate them.
// Devices go offline for spans, restart, meet refused and failed pushes, and pull in pages so
// small that pulls are cut. A seed drives everything; after every cycle and at quiet the rules
// below are checked, and each broken one is reported with the seed, the step, the device and the
// row.
#include "core/database/device_storage_service.h"
#include "core/sync/sync_held_usecases.h"
#include "core/sync/sync_status_notifier.h"
#include "core/sync/sync_usecases.h"
#include "features/scopes/domain/roadmap_task_source.h"
#include "features/scopes/domain/scope_service.h"
#include "features/scopes/scope_providers.h"
#include "features/tasks/attachment_files_fixture.h"
#include "features/tasks/domain/task_service.h"
#include "features/tasks/task_providers.h"
#include "features/teams/team_device.h"
#include "support/standin/standin_sync.h"
#include "support/standin/standin_teams.h"
#include "support/stored_clock.h"
#include "sync_stand_in_fixture.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <random>

namespace tovrin::test {

class SyncModel {
public:
    struct Options {
        int steps = 320;
        // Records per pull page: the pull stops after its page limit, so small pages cut it.
        int pageSize = 1;
        // Of the steps drawn as a cycle, the share (percent) that runs one; the others make a
        // change instead, so that more reaches the account between one device's pulls and most
        // pulls are cut.
        int cyclePercent = 30;
    };

    // One broken rule: its name and what broke it.
    struct Violation {
        QString rule;
        QString text;
    };

    // What the run drew, so that a suite seed can be shown to reach what it claims.
    struct Drawn {
        int cycles = 0;
        int cutPulls = 0;
        int restarts = 0;
        int offlineSpans = 0;
        int faults = 0;
        int lastingRefusals = 0;
        int reapplied = 0;
        int dismissed = 0;
        int otherHeldActions = 0;
        int projectDeletions = 0;
        int taskDeletions = 0;
        int moves = 0;
        int deepest = 0;
        int created = 0;
        int notes = 0;
        int checklist = 0;
        int refusedByService = 0;
        int keptToasts = 0;
        // A deleted project made live again at the account by a member's own offline change of it.
        int revivedByAnEdit = 0;
        // Rows the account held deleted made live again by a change made where the deletion had
        // not arrived, or by "Apply mine again".
        int revived = 0;
        // Pulled moves a device did not take, as they would have nested a task inside itself.
        int movesNotTaken = 0;
        // Pushes that left a task under itself at the account (crossed moves).
        int loopsAtTheAccount = 0;
        // Of the cycles, those run at quiet.
        int quietCycles = 0;
    };

    SyncModel(quint32 seed, Options options) : m_seed(seed), m_options(options), m_rng(seed) {}

    // Runs the seed to its end; the rules broken are in violations(). Stored times move one second
    // a step and hashes are seeded alike, so that a seed draws the same run again.
    void run() {
        QHashSeed::setDeterministicGlobalSeed();
        StoredClock clock(QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() - 3600));
        setUp();
        for (m_step = 1; m_step <= m_options.steps; ++m_step) {
            StoredClock::advance(1);
            step();
        }
        m_step = m_options.steps + 1;
        StoredClock::advance(1);
        const int cycles = m_drawn.cycles;
        quiet();
        m_drawn.quietCycles = m_drawn.cycles - cycles;
        QHashSeed::resetRandomGlobalSeed();
    }

    const QList<Violation> &violations() const { return m_violations; }
    const Drawn &drawn() const { return m_drawn; }
    quint32 seed() const { return m_seed; }
    const QStringList &traced() const { return m_trace; }

    // Every violation on its own line, and the first of each rule first.
    QString report() const {
        QStringList lines;
        for (const Violation &v : m_violations)
            lines << QStringLiteral("[%1] %2").arg(v.rule, v.text);
        return lines.join(u'\n');
    }
    QSet<QString> rulesBroken() const {
        QSet<QString> out;
        for (const Violation &v : m_violations)
            out.insert(v.rule);
        return out;
    }

    // The rules' names, as reports give them.
    static inline const QString kKept = QStringLiteral("KeptWithArchiveAndToast");
    static inline const QString kDeletions = QStringLiteral("DeletionsOnlyByTheirDeleters");
    static inline const QString kBookkeeping = QStringLiteral("BookkeepingUndoesNoOwnersChange");
    static inline const QString kPaths = QStringLiteral("PathFollowsParent");
    static inline const QString kNumbers = QStringLiteral("NoNumberHandedOutTwice");
    static inline const QString kQuiet = QStringLiteral("QuietDevicesEqualTheAccount");
    static inline const QString kListed = QStringLiteral("ListedCanBeActedOn");
    static inline const QString kSynced = QStringLiteral("EverythingSyncedOnlyWhenTrue");
    static inline const QString kRevived = QStringLiteral("DeletedComesBackOnlyByAChange");
    static inline const QString kNewest = QStringLiteral("NoOlderCopyOverANewer");
    static inline const QString kLoop = QStringLiteral("NoTaskUnderItself");

private:
    struct Person {
        QString email;
        QString userId;
        bool owner = false;
    };
    struct Node {
        QString name;
        int person = 0;
        QString file;
        std::unique_ptr<Device> device;
        // Steps left offline; 0 online.
        int offline = 0;
        // The Authorization header of its last push (the stand-in refuses one device by it).
        QByteArray authorization;
        // Cycles left of a refusal of everything it pushes.
        int refusedCycles = 0;
        std::shared_ptr<DeviceStorageService> storage = DeviceStorageService::memoryOnly();
    };
    using Rows = QMap<QString, QByteArray>;

    // ---- set-up ----

    // The device's own storage (its session) outlives a run, as the keyring does; cycles run only
    // when the model runs one: no wait after an edit, no connectivity edges.
    static std::vector<ProviderOverride> wiring(const Node &n) {
        std::vector<ProviderOverride> more;
        more.push_back(ProviderOverride::of(deviceStorageProvider, n.storage));
        more.push_back(ProviderOverride::with<SyncStatusNotifier>(syncStatusProvider, [](ProviderContainer &c) {
            SyncStatusNotifier::Dependencies deps;
            deps.service = c.get(syncServiceProvider);
            deps.account = c.get(syncAccountSourceProvider);
            deps.debounce = std::chrono::hours(24);
            deps.held = std::make_shared<SyncHeldActions>(c.get(appDatabaseProvider), c.get(syncHeldRolesProvider));
            return std::make_shared<SyncStatusNotifier>(std::move(deps));
        }));
        return more;
    }

    void setUp() {
        const char *people[][2] = {{"olive@example.com", "Olive"}, {"max@example.com", "Max"}, {"cara@example.com", "Cara"},
                                   {"vic@example.com", "Vic"}};
        for (const auto &[email, name] : people) {
            Person p;
            p.email = QString::fromLatin1(email);
            p.userId = server.accounts()
                           .createAccount(p.email, kTwoAccountsPassword, QString::fromLatin1(name))
                           .value(QStringLiteral("userId"))
                           .toString();
            p.owner = m_people.isEmpty();
            m_people << p;
        }
        const std::pair<const char *, int> nodes[] = {{"olive", 0}, {"max-laptop", 1}, {"max-desktop", 1}, {"cara", 2}, {"vic", 3}};
        for (const auto &[name, person] : nodes) {
            Node n;
            n.name = QString::fromLatin1(name);
            n.person = person;
            n.file = m_dir.filePath(n.name + QStringLiteral(".sqlite"));
            n.device = std::make_unique<Device>(server, n.file, Device::Left{}, wiring(n));
            n.device->signIn(m_people[person].email);
            m_nodes.push_back(std::move(n));
        }
        Node &owner = m_nodes[0];
        const ProjectRole roles[] = {ProjectRole::contributor, ProjectRole::contributor, ProjectRole::viewer};
        for (const QString &name : {QStringLiteral("Website"), QStringLiteral("Docs"), QStringLiteral("Mobile")}) {
            const Project p = await(owner.device->container->read(projectServiceProvider).create(QColor(0xFF2563EB), QString(), name));
            for (int i = 1; i <= 3; ++i)
                (void)await(owner.device->container->read(taskServiceProvider).create(std::nullopt, p.id(), std::nullopt,
                                                                                       QStringLiteral("Task %1").arg(i)));
            syncQuietly(owner);
            for (int person = 1; person <= 3; ++person) {
                const TeamResult sent = await(owner.device->container->read(teamServiceProvider)
                                                  .invite(m_people[person].email, p.id(), QString(), roles[person - 1]));
                if (!sent.ok())
                    fail(kQuiet, QStringLiteral("set-up: the invitation was refused: ") + sent.error.value_or(QString()));
                Node &accepting = m_nodes[person == 1 ? 1 : person + 1];
                const auto token = server.teams().lastToken(m_people[person].email);
                if (!token || !await(accepting.device->container->read(teamServiceProvider).acceptInvite(*token, false, QString())).ok())
                    fail(kQuiet, QStringLiteral("set-up: the invitation could not be accepted"));
                settle(accepting);
                (void)QTest::qWaitFor([&] { return !accepting.device->status().syncing() && await(accepting.device->status().resyncFromScratch()); },
                                      kHangLimitMs);
                settle(accepting);
            }
        }
        for (int round = 0; round < 2; ++round)
            for (Node &n : m_nodes)
                syncQuietly(n);
        m_appliedSeen = server.sync().appliedPushes().size();
        server.sync().setPageSize(m_options.pageSize);
    }

    // ---- the drawn steps ----

    // Ids are random: lists are picked from in the order of the names the run gave, so that a
    // seed draws the same changes again.
    template <class T, class Name>
    static QList<T> byName(QList<T> list, Name name) {
        std::ranges::stable_sort(list, {}, [name](const T &t) { return std::invoke(name, t); });
        return list;
    }

    int pick(int n) { return n <= 0 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T>
    const T &any(const QList<T> &list) { return list[pick(int(list.size()))]; }

    void step() {
        for (Node &n : m_nodes)
            if (n.offline > 0 && --n.offline == 0 && chance(40))
                restart(n);
        Node &n = m_nodes[pick(int(m_nodes.size()))];
        const int what = pick(100);
        if (what < 62) {
            edit(n);
        } else if (what < 66) {
            if (n.offline == 0) {
                n.offline = 15 + pick(110);
                ++m_drawn.offlineSpans;
            }
        } else if (what < 68) {
            if (n.offline == 0)
                restart(n);
        } else if (m_options.cyclePercent < 100 && !chance(m_options.cyclePercent)) {
            edit(n);
        } else if (n.offline == 0) {
            cycle(n, true);
        }
    }

    // One change on the device, as its screens would make it, where they allow it.
    void edit(Node &n) {
        Device &d = *n.device;
        const QList<Project> projects = byName(await(d.container->read(projectServiceProvider).fetchAll()), &Project::name);
        auto &screens = d.container->read(projectsNotifierProvider);
        QList<Project> writable;
        for (const Project &p : projects)
            if (screens.canWrite(p.id()))
                writable << p;
        if (writable.isEmpty())
            return;
        const Project project = any(writable);
        const QString pid = project.id();
        const QString tag = QString::number(m_seed) + u'-' + QString::number(m_step);
        auto &tasks = d.container->read(taskServiceProvider);
        auto &scopes = d.container->read(scopeServiceProvider);
        const QList<Task> all = byName(await(tasks.fetchByProject(pid)), &Task::title);
        const Rows before = rowsOf(*d.database);
        const QHash<QString, qint64> revsBefore = m_tracing ? revisionsOf(n) : QHash<QString, qint64>();
        bool deletes = false;
        const int what = pick(100);
        static const std::pair<int, const char *> names[] = {{22, "new task"}, {32, "rename task"}, {42, "move task"}, {49, "delete task"},
                                                             {54, "done"}, {60, "phase of task"}, {66, "roadmap"}, {73, "release notes"},
                                                             {81, "tags"}, {90, "checklist"}, {97, "rename project"}, {100, "delete project"}};
        m_did = QString::fromLatin1(std::find_if(std::begin(names), std::end(names), [what](const auto &p) { return what < p.first; })->second) +
                QStringLiteral(" in ") + project.name();
        try {
            if (what < 22) {
                // A new task (its number reserved), at any depth the tree allows.
                std::optional<QString> parent;
                if (!all.isEmpty() && chance(70)) {
                    const Task &t = any(all);
                    if (t.depth() < 4)
                        parent = t.id();
                }
                QSet<qint64> held;
                for (const Task &t : all)
                    held.insert(t.number());
                const std::optional<Task> made = await(tasks.create(parent, pid, std::nullopt, QStringLiteral("New ") + tag));
                if (made) {
                    ++m_drawn.created;
                    m_createdOn.insert(made->id(), n.name);
                    m_drawn.deepest = std::max(m_drawn.deepest, int(made->depth()));
                    if (held.contains(made->number()))
                        fail(kNumbers, where(n, QStringLiteral("task/") + made->id()) +
                                           QStringLiteral(": handed out number %1 of \"%2\", which this device already holds")
                                               .arg(made->number())
                                               .arg(project.name()));
                }
            } else if (what < 32) {
                if (all.isEmpty())
                    return;
                await(tasks.rename(any(all).id(), QStringLiteral("Renamed ") + tag));
            } else if (what < 42) {
                if (all.isEmpty())
                    return;
                const Task &t = any(all);
                std::optional<QString> parent;
                if (chance(75)) {
                    const Task &p = any(all);
                    if (p.id() != t.id())
                        parent = p.id();
                }
                if (await(tasks.move(t.id(), parent)))
                    ++m_drawn.moves;
            } else if (what < 49) {
                if (all.isEmpty())
                    return;
                deletes = true;
                await(tasks.deleteTask(any(all).id()));
                ++m_drawn.taskDeletions;
            } else if (what < 54) {
                if (all.isEmpty())
                    return;
                await(tasks.toggleDone(any(all).id(), std::nullopt));
            } else if (what < 60) {
                const QList<ScopePhase> phases = byName(await(scopes.repository()->fetchPhases(pid)), &ScopePhase::name);
                if (all.isEmpty())
                    return;
                await(tasks.assignToPhase(any(all).id(), phases.isEmpty() || chance(20) ? std::nullopt
                                                                                        : std::optional<QString>(any(phases).id())));
            } else if (what < 66) {
                // The roadmap: scopes, phases that ship in a version, versions.
                const QList<ProjectScope> scopeList = byName(await(scopes.repository()->fetchScopes(pid)), &ProjectScope::name);
                const QList<ProjectVersion> versions = byName(await(scopes.repository()->fetchVersions(pid)), &ProjectVersion::name);
                const int kind = pick(6);
                if (kind == 0 || scopeList.isEmpty()) {
                    (void)await(scopes.createScope(QStringLiteral("Scope ") + tag, pid));
                } else if (kind <= 2) {
                    (void)await(scopes.createPhase(std::nullopt, QStringLiteral("Phase ") + tag, any(scopeList).id(),
                                                   versions.isEmpty() ? std::nullopt : std::optional<QString>(any(versions).id())));
                } else if (kind == 3) {
                    (void)await(scopes.createVersion(std::nullopt, QStringLiteral("v") + tag, pid));
                } else if (kind == 4) {
                    const QList<ScopePhase> phases = byName(await(scopes.repository()->fetchPhases(pid)), &ScopePhase::name);
                    if (phases.isEmpty())
                        return;
                    deletes = true;
                    (void)await(scopes.deletePhase(any(phases).id()));
                } else {
                    if (versions.isEmpty() && scopeList.isEmpty())
                        return;
                    deletes = true;
                    if (!versions.isEmpty() && chance(70))
                        await(scopes.deleteVersion(any(versions).id()));
                    else
                        await(scopes.deleteScope(any(scopeList).id()));
                }
            } else if (what < 73) {
                // Release notes: drafted from what shipped, reworded, deleted.
                const QList<ProjectVersion> versions = byName(await(scopes.repository()->fetchVersions(pid)), &ProjectVersion::name);
                if (versions.isEmpty())
                    return;
                const ProjectVersion &version = any(versions);
                const QList<ReleaseNote> notes = byName(await(scopes.repository()->fetchNotes(version.id())), &ReleaseNote::summary);
                const int kind = pick(4);
                if (kind <= 1 || notes.isEmpty()) {
                    const RoadmapTaskList shipped = await(d.container->read(roadmapTaskSourceProvider).tasksOf(pid));
                    m_drawn.notes += int(await(scopes.draftNotes(await(scopes.repository()->fetchPhases(pid)),
                                                                 await(scopes.repository()->fetchScopes(pid)), shipped.tagNamesByTask,
                                                                 shipped.tasks, version)));
                } else if (kind == 2) {
                    await(scopes.editNote(any(notes), QStringLiteral("Note ") + tag));
                } else {
                    deletes = true;
                    await(scopes.deleteNote(any(notes).id()));
                }
            } else if (what < 81) {
                // Tags of the project and on tasks.
                const QList<TaskTag> tags = byName(await(tasks.fetchTags(pid)), &TaskTag::name);
                const int kind = pick(6);
                if (kind == 0 || tags.isEmpty()) {
                    (void)await(tasks.createTag(0xFF10B981, QStringLiteral("Tag ") + tag, pid));
                } else if (kind <= 3) {
                    if (all.isEmpty())
                        return;
                    deletes = true;
                    await(tasks.setTaskTag(any(all).id(), any(tags).id(), chance(70)));
                } else if (kind == 4) {
                    (void)await(tasks.renameTag(any(tags), QStringLiteral("Tag ") + tag));
                } else {
                    deletes = true;
                    await(tasks.deleteTag(any(tags).id()));
                }
            } else if (what < 90) {
                // Checklist items: no screen of this program writes them; written as another
                // client of the account would, through the synced table.
                if (all.isEmpty())
                    return;
                const QList<QList<db::SqlValue>> items = select(d, QStringLiteral("SELECT c.id FROM checklist_items c JOIN tasks t ON t.id = c.task_id "
                                                                                  "WHERE t.project_id = ? ORDER BY c.title, c.id"),
                                                                {pid});
                const int kind = pick(4);
                if (kind <= 1 || items.isEmpty()) {
                    exec(d, QStringLiteral("INSERT INTO checklist_items (id, task_id, title, created_at) VALUES (?, ?, ?, 1700000000)"),
                         {QStringLiteral("c") + tag, any(all).id(), QStringLiteral("Item ") + tag});
                    ++m_drawn.checklist;
                } else if (kind == 2) {
                    exec(d, QStringLiteral("UPDATE checklist_items SET title = ?, is_done = 1 - is_done WHERE id = ?"),
                         {QStringLiteral("Item ") + tag, any(items).first()});
                } else {
                    deletes = true;
                    exec(d, QStringLiteral("DELETE FROM checklist_items WHERE id = ?"), {any(items).first()});
                }
            } else if (what < 97) {
                // The project editor's rename.
                const QString name = project.name().section(u' ', 0, 0) + u' ' + tag;
                if (!d.rename(pid, name)) {
                    m_renamedOn[n.name].insert(pid + u'/' + name);
                    m_renameUnsent[n.name].insert(pid);
                }
            } else {
                // Deleting a project, where the screens allow it; one always stays.
                if (!screens.deleteRefusal(pid).isEmpty() || projects.size() < 2)
                    return;
                deletes = true;
                await(d.container->read(projectServiceProvider).deleteProject(pid));
                ++m_drawn.projectDeletions;
            }
        } catch (...) {
            // A refusal the service gives the screen (a phase rule, a duplicate name).
            ++m_drawn.refusedByService;
        }
        const Rows after = rowsOf(*d.database);
        if (m_tracing) {
            // Rows filed as changed here whose values stayed as they were.
            QStringList filed;
            const QHash<QString, qint64> revs = revisionsOf(n);
            for (auto it = revs.constBegin(); it != revs.constEnd(); ++it)
                if (it.value() != revsBefore.value(it.key()) && before.value(it.key()) == after.value(it.key()) && after.contains(it.key()))
                    filed << it.key().left(20);
            trace(n.name + QStringLiteral(": ") + m_did + QStringLiteral(" | ") + describe(before, after) +
                  (filed.isEmpty() ? QString() : QStringLiteral(" | filed unchanged: ") + filed.join(u' ')));
        }
        note(n, before, after, deletes);
    }

    // What a user action changed on the device: rows it wrote are the user's, and rows it took
    // away the user deleted (directly or with what held them).
    void note(Node &n, const Rows &before, const Rows &after, bool deletes) {
        const QString user = m_people[n.person].userId;
        const QString act = n.name + u'@' + QString::number(m_step);
        for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
            if (before.value(it.key()) != it.value()) {
                m_authoredOn[n.name].insert(it.key());
                m_unsentWrite[n.name].insert(it.key());
            }
        }
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (after.contains(it.key()))
                continue;
            if (!deletes)
                fail(kKept, where(n, it.key()) + QStringLiteral(": left the device during an edit that deletes nothing"));
            m_deletedBy[user].insert(it.key(), n.name);
            m_deletedAct[n.name].insert(it.key(), act);
        }
        settleNotes(n, before, after);
    }

    // "Apply mine again" writes the user's own change again: it is theirs to send. When the account
    // holds the row deleted, so are the rows that deletion took from under it here, unless the
    // account deleted them again since (another deletion) or holds them changed (not deleted).
    void reapplying(Node &n, const QString &key, const Rows &rows) {
        m_unsentWrite[n.name].insert(key);
        if (!rows.contains(key)) {
            // It may be a deletion of mine applied again; kept only while the row stays away.
            m_deletedBy[m_people[n.person].userId].insert(key, n.name);
            m_deletedAct[n.name].insert(key, n.name + u'@' + QString::number(m_step));
        }
        // The deletions its change may have lost to (the row may have come back since, and been
        // deleted again).
        const QSet<QString> deletions = m_deletionsOf.value(key);
        if (deletions.isEmpty())
            return;
        // A row can arrive and be taken within one cycle: the device held it, the model never saw
        // it there. Only what the model saw leave is expected back.
        for (auto it = m_accountDeletion.constBegin(); it != m_accountDeletion.constEnd(); ++it)
            if (it.key() != key && deletions.contains(it.value()) && standsUnder(n, it.key(), key, rows)) {
                m_unsentWrite[n.name].insert(it.key());
                // Expected back only while the account holds the deletion that took it from here:
                // another member's deletion since keeps it deleted.
                if (m_gone.value(n.name).contains(it.key()) && m_goneBy.value(n.name).value(it.key()) == it.value())
                    m_expectBack.insert(it.key(), Expected{n.name, it.value(), key, m_step});
            }
    }

    // Whether the row (as the device last held it) stands under `root`, through the task it
    // belongs to and that task's parents.
    bool standsUnder(Node &n, const QString &key, const QString &root, const Rows &rows) const {
        const auto dataHere = [&](const QString &k) {
            if (rows.contains(k))
                return dataOf(rows.value(k));
            if (m_gone.value(n.name).contains(k))
                return dataOf(m_gone.value(n.name).value(k));
            return m_lastLive.value(k);
        };
        QString at = key;
        for (int depth = 0; depth < 12 && !at.isEmpty(); ++depth) {
            if (at == root)
                return true;
            const QJsonObject d = dataHere(at);
            const QString kind = at.section(u'/', 0, 0);
            if (kind == QStringLiteral("task"))
                at = d.value(QStringLiteral("parent_id")).toString();
            else
                at = d.value(QStringLiteral("task_id")).toString();
            if (!at.isEmpty())
                at.prepend(QStringLiteral("task/"));
        }
        return false;
    }

    // What a change or a cycle settled on the device ends what excused it: a deletion whose row is
    // back, a discard whose entry is gone from the list, a dismissal whose row has moved on; a
    // write of the user's is theirs to send until the account holds it or it left the device.
    void settleNotes(Node &n, const Rows &before, const Rows &after) {
        const QString user = m_people[n.person].userId;
        const QHash<QString, QJsonObject> account = accountOf(n.person);
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (!after.contains(it.key())) {
                m_gone[n.name].insert(it.key(), it.value());
                m_goneBy[n.name].insert(it.key(), m_accountDeletion.value(it.key()));
                m_unsentWrite[n.name].remove(it.key());
            }
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            m_gone[n.name].remove(it.key());
        m_deletedBy[user].removeIf([&](const auto &d) { return d.value() == n.name && after.contains(d.key()); });
        const auto asTheAccount = [&](const QString &key) {
            return after.contains(key) && live(account, key) &&
                   userFields(key, dataOf(after.value(key))) == userFields(key, account[key].value(QStringLiteral("data")).toObject());
        };
        // A write that no longer waits here was taken, refused or replaced by the account's copy.
        const QSet<QString> pending = pendingOf(n);
        m_unsentWrite[n.name].removeIf([&](const QString &key) { return !pending.contains(key); });
        m_dismissedOn[n.name].removeIf([&](const auto &d) { return after.value(d.key()) != d.value() || asTheAccount(d.key()); });
        QSet<QString> listed;
        for (const SyncHeldEntry &e : heldOf(n))
            listed.insert(e.kind + u'/' + e.clientId);
        m_discardedBy[user].removeIf([&](const auto &d) { return d.value() == n.name && !listed.contains(d.key()); });
    }

    void restart(Node &n) {
        settle(n);
        const Device::Left left = n.device->leave();
        n.device.reset();
        n.device = std::make_unique<Device>(server, n.file, left, wiring(n));
        n.authorization.clear();
        if (n.refusedCycles > 0) {
            server.sync().stopRefusingPushes();
            n.refusedCycles = 0;
        }
        ++m_drawn.restarts;
        // As the program starts: the stored session is read, and the first cycle of this run runs.
        m_did = QStringLiteral("restart");
        window(n, [&] {
            await(n.device->status().onSessionChanged());
            settle(n);
        });
    }

    // ---- cycles ----

    // Waits until nothing runs on the device: no cycle, no read of the roles.
    static void settle(Node &n) {
        (void)QTest::qWaitFor([&] { return !n.device->status().syncing() && !n.device->roles->loading(); }, kHangLimitMs);
    }

    void syncQuietly(Node &n) {
        settle(n);
        (void)await(n.device->status().syncNow());
        settle(n);
    }

    // One cycle, sometimes under a fault as the soak draws them; then, sometimes, an action of the
    // "Not synced" list.
    void cycle(Node &n, bool faults) {
        StandInSync &sync = server.sync();
        const QString push = StandInSync::kPushRoute;
        const QString pull = StandInSync::kPullRoute;
        int fault = faults && chance(25) ? pick(7) : -1;
        if (n.refusedCycles > 0) {
            fault = -1;
        } else if (fault == 0) {
            server.failWithStatus(chance(50) ? push : pull, 503);
        } else if (fault == 1) {
            static const int refusals[] = {400, 409, 422};
            server.failWithStatus(push, refusals[pick(3)], R"({"message":"no"})");
        } else if (fault == 2) {
            sync.setMaxPushBytes(1500);
        } else if (fault == 3) {
            const QString kind = any(QStringList{QStringLiteral("task"), QStringLiteral("label"), QStringLiteral("releaseNote")});
            sync.setForbidden([kind](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == kind; });
        } else if (fault == 4 && !n.authorization.isEmpty()) {
            static const int refusals[] = {403, 409};
            sync.refusePushesFrom(refusals[pick(2)], QStringLiteral("Not from this device"), n.authorization);
            n.refusedCycles = 2 + pick(4);
            ++m_drawn.lastingRefusals;
        } else if (fault == 5) {
            const QString kind = any(QStringList{QStringLiteral("task"), QStringLiteral("checklistItem"), QStringLiteral("project")});
            sync.setRefusal([kind](const QJsonObject &r) { return r.value(QStringLiteral("kind")) == kind ? 409 : 0; });
        }
        m_drawn.faults += fault >= 0 ? 1 : 0;
        m_did = QStringLiteral("cycle fault %1").arg(fault);
        window(n, [&] {
            settle(n);
            (void)await(n.device->status().syncNow());
            settle(n);
        });
        server.clearFailure(push);
        server.clearFailure(pull);
        sync.setMaxPushBytes(8 * 1024 * 1024);
        sync.setForbidden({});
        sync.setRefusal({});
        if (n.refusedCycles > 0 && --n.refusedCycles == 0)
            sync.stopRefusingPushes();
        if (faults && chance(45))
            actOnList(n);
    }

    // "Apply mine again", "Dismiss" and the rest on what the list shows, as the user would.
    void actOnList(Node &n) {
        QList<SyncHeldItem> held = n.device->status().state().held;
        std::ranges::stable_sort(held, {}, [](const SyncHeldItem &i) { return i.kind + u'/' + i.name + u'/' + QString::number(int(i.status)); });
        if (held.isEmpty())
            return;
        const SyncHeldItem item = any(held);
        const QList<SyncHeldAction> offered = SyncHeldUsecases::actionsFor(item);
        QList<SyncHeldAction> acts;
        for (SyncHeldAction a : offered)
            if (a != SyncHeldAction::Open)
                acts << a;
        if (acts.isEmpty())
            return;
        SyncHeldAction chosen = any(acts);
        if (acts.contains(SyncHeldAction::Reapply) && chance(70))
            chosen = SyncHeldAction::Reapply;
        m_drawn.reapplied += chosen == SyncHeldAction::Reapply ? 1 : 0;
        m_drawn.dismissed += chosen == SyncHeldAction::Dismiss ? 1 : 0;
        m_drawn.otherHeldActions += chosen != SyncHeldAction::Reapply && chosen != SyncHeldAction::Dismiss ? 1 : 0;
        const QString key = item.kind + u'/' + item.clientId;
        const Rows rows = rowsOf(*n.device->database);
        if (chosen == SyncHeldAction::Dismiss || chosen == SyncHeldAction::TakeAccountCopy)
            m_discardedBy[m_people[n.person].userId].insert(key, n.name);
        if (chosen == SyncHeldAction::Reapply && item.kind == QStringLiteral("project"))
            m_renameUnsent[n.name].insert(item.clientId);
        if (chosen == SyncHeldAction::Dismiss && !item.incoming)
            m_dismissedOn[n.name].insert(key, rows.value(key));
        if (chosen == SyncHeldAction::Reapply)
            reapplying(n, key, rows);
        else if (chosen == SyncHeldAction::Retry)
            m_unsentWrite[n.name].insert(key);
        // The action runs a cycle of its own.
        m_did = QStringLiteral("list action %1 on %2").arg(int(chosen)).arg(item.heldKey().text());
        window(n, [&] {
            settle(n);
            (void)await(n.device->status().act(chosen, item.heldKey()));
            settle(n);
        });
    }

    // Runs `body` (which syncs the device) and checks every rule against what it did: what the
    // account took from the device, and what left the device.
    template <class F>
    void window(Node &n, F body) {
        for (Node &other : m_nodes)
            settle(other);
        const StandInSync &sync = server.sync();
        if (sync.appliedPushes().size() != m_appliedSeen)
            fail(kDeletions, where(n, QString()) + QStringLiteral(": the account took pushes outside any cycle the model ran"));
        const Rows before = rowsOf(*n.device->database);
        const QSet<QString> pendingBefore = m_tracing ? pendingOf(n) : QSet<QString>();
        const QHash<QString, QJsonObject> accountBefore = accountOf(0);
        const qsizetype toastsBefore = n.device->toasts->wholeInfos.size();
        const int pullsBefore = server.callCount(StandInSync::kPullRoute);
        const int pushesBefore = server.callCount(StandInSync::kPushRoute);
        body();
        ++m_drawn.cycles;
        if (server.callCount(StandInSync::kPullRoute) - pullsBefore >= SyncUsecases::kMaxPages)
            ++m_drawn.cutPulls;
        if (server.callCount(StandInSync::kPushRoute) > pushesBefore) {
            if (const auto last = server.lastRequest(StandInSync::kPushRoute))
                n.authorization = last->header("Authorization");
        }
        const Rows after = rowsOf(*n.device->database);
        if (m_tracing) {
            QStringList pushed;
            const auto &applied = server.sync().appliedPushes();
            for (qsizetype i = m_appliedSeen; i < applied.size(); ++i)
                pushed << (applied[i].second.contains(QStringLiteral("deletedAt")) ? QStringLiteral("del ") : QString()) + applied[i].first.left(20);
            trace(n.name + QStringLiteral(": ") + m_did + QStringLiteral(" pushed [") + pushed.join(QStringLiteral(", ")) +
                  QStringLiteral("] pulls %1 | ").arg(server.callCount(StandInSync::kPullRoute) - pullsBefore) + describe(before, after) +
                  QStringLiteral(" | ") + n.device->status().headline());
            QStringList filed;
            for (const QString &key : pendingOf(n))
                if (!pendingBefore.contains(key) && after.contains(key) && before.value(key) == after.value(key))
                    filed << key.left(20);
            if (!filed.isEmpty())
                trace(n.name + QStringLiteral(": pending with its values unchanged: ") + filed.join(u' '));
        }
        QStringList toasts = n.device->toasts->wholeInfos.mid(toastsBefore);
        m_drawn.keptToasts += int(toasts.size());
        for (const QString &t : std::as_const(toasts))
            m_drawn.movesNotTaken += t.contains(QStringLiteral(" was not moved under ")) ? 1 : 0;
        checkPushes(n, accountBefore);
        checkLeft(n, before, after, toasts);
        checkDevice(n, after);
        checkHeadline(n, after);
        settleNotes(n, before, after);
    }

    // "+kind/id ~kind/id -kind/id" for rows added, changed and gone, ids cut short.
    static QString describe(const Rows &before, const Rows &after) {
        const auto brief = [](const QString &key) {
            return key.section(u'/', 0, 0) + u'/' + key.section(u'/', 1).split(u'/').replaceInStrings(QRegularExpression(QStringLiteral("^(.{8}).*")), QStringLiteral("\\1")).join(u'/');
        };
        QStringList out;
        for (auto it = after.constBegin(); it != after.constEnd(); ++it)
            if (!before.contains(it.key()))
                out << u'+' + brief(it.key());
            else if (before.value(it.key()) != it.value())
                out << u'~' + brief(it.key());
        for (auto it = before.constBegin(); it != before.constEnd(); ++it)
            if (!after.contains(it.key()))
                out << u'-' + brief(it.key());
        return out.join(u' ');
    }

    // ---- the rules ----

    QString where(const Node &n, const QString &row) const {
        return QStringLiteral("seed %1 step %2 device %3%4")
            .arg(m_seed)
            .arg(m_step)
            .arg(n.name, row.isEmpty() ? QString() : QStringLiteral(" row ") + row);
    }
    // Each rule once per device and row: the first step that broke it.
    void fail(const QString &rule, const QString &text) {
        static const QRegularExpression step(QStringLiteral(" step \\d+"));
        const QString once = rule + QString(text).remove(step).section(u':', 0, 0);
        if (std::exchange(m_reported[once], true))
            return;
        m_violations.append({rule, text});
        trace(QStringLiteral("broke ") + rule);
    }
    // What the run did, for finding the fewest steps that break a rule (TOVRIN_SYNC_MODEL_TRACE).
    void trace(const QString &line) {
        if (m_tracing)
            m_trace << QStringLiteral("%1 %2").arg(m_step, 3).arg(line);
    }

    // The account as the person's devices read it: their own records and the owner's, whose copy
    // keeps every record of the shared projects.
    QHash<QString, QJsonObject> accountOf(int person) {
        QHash<QString, QJsonObject> out = server.sync().records(m_people[0].userId);
        if (person != 0) {
            // Of the owner's records, those of the shared projects.
            out.removeIf([](const auto &it) { return StandInTeams::projectOf(it.value()).isEmpty(); });
            const QHash<QString, QJsonObject> own = server.sync().records(m_people[person].userId);
            for (auto it = own.constBegin(); it != own.constEnd(); ++it)
                out.insert(it.key(), it.value());
        }
        return out;
    }
    static bool live(const QHash<QString, QJsonObject> &account, const QString &key) {
        const auto it = account.constFind(key);
        return it != account.constEnd() && !it->contains(QStringLiteral("deletedAt"));
    }
    static QJsonObject dataOf(const QByteArray &row) { return QJsonDocument::fromJson(row).object(); }

    // The records a row stands under (it goes with them), and the references that empty when what
    // they name is deleted.
    static QList<QPair<QString, QString>> parentsOf(const QString &kind) {
        static const QHash<QString, QList<QPair<QString, QString>>> parents{
            {QStringLiteral("task"), {{QStringLiteral("project_id"), QStringLiteral("project")}, {QStringLiteral("parent_id"), QStringLiteral("task")}}},
            {QStringLiteral("label"), {{QStringLiteral("project_id"), QStringLiteral("project")}}},
            {QStringLiteral("projectScope"), {{QStringLiteral("project_id"), QStringLiteral("project")}}},
            {QStringLiteral("version"), {{QStringLiteral("project_id"), QStringLiteral("project")}}},
            {QStringLiteral("scopePhase"), {{QStringLiteral("scope_id"), QStringLiteral("projectScope")}}},
            {QStringLiteral("taskLabel"), {{QStringLiteral("task_id"), QStringLiteral("task")}, {QStringLiteral("label_id"), QStringLiteral("label")}}},
            {QStringLiteral("checklistItem"), {{QStringLiteral("task_id"), QStringLiteral("task")}}},
            {QStringLiteral("releaseNote"), {{QStringLiteral("version_id"), QStringLiteral("version")}}},
        };
        return parents.value(kind);
    }
    static QList<QPair<QString, QString>> referencesOf(const QString &kind) {
        static const QHash<QString, QList<QPair<QString, QString>>> refs{
            {QStringLiteral("task"), {{QStringLiteral("scope_phase_id"), QStringLiteral("scopePhase")}}},
            {QStringLiteral("releaseNote"), {{QStringLiteral("scope_phase_id"), QStringLiteral("scopePhase")}}},
            {QStringLiteral("scopePhase"), {{QStringLiteral("version_id"), QStringLiteral("version")}}},
        };
        return refs.value(kind);
    }

    // Whether the account's live record stands under something the account does not hold live:
    // it cannot stand on any device, and is kept aside until that comes back.
    static bool standsNowhere(const QHash<QString, QJsonObject> &account, const QString &key, int depth = 0) {
        if (depth > 8)
            return false;
        const QString kind = key.section(u'/', 0, 0);
        const QJsonObject data = account.value(key).value(QStringLiteral("data")).toObject();
        for (const auto &[field, parentKind] : parentsOf(kind)) {
            const QString id = data.value(field).toString();
            if (id.isEmpty())
                continue;
            const QString parent = parentKind + u'/' + id;
            if (!live(account, parent) || standsNowhere(account, parent, depth + 1))
                return true;
        }
        return false;
    }

    // What the account took from this device in the window just ended.
    void checkPushes(Node &n, QHash<QString, QJsonObject> account) {
        const auto &applied = server.sync().appliedPushes();
        const QString user = m_people[n.person].userId;
        for (qsizetype i = m_appliedSeen; i < applied.size(); ++i) {
            const auto &[key, record] = applied[i];
            m_writer[key] = n.name;
            // Each push is weighed against the account as it stood when it came: a cycle can push
            // a row twice (a rename, then bookkeeping filed on it after the pull).
            const QJsonObject was = account.value(key);
            const QHash<QString, QJsonObject> weighed = account;
            account.insert(key, record);
            const bool usersChange = m_unsentWrite[n.name].remove(key);
            // Two devices' moves crossed: the account holds a loop until a device breaks it.
            if (key.startsWith(QStringLiteral("task/")) && !record.contains(QStringLiteral("deletedAt")) && underItself(account, key.mid(5)))
                ++m_drawn.loopsAtTheAccount;
            if (record.contains(QStringLiteral("deletedAt"))) {
                if (!m_deletedBy.value(user).contains(key) && !std::exchange(m_badDeletions[key], true))
                    fail(kDeletions, where(n, key) + QStringLiteral(": the account took a deletion its user never made"));
                m_accountDeletion.insert(key, m_deletedAct.value(n.name).value(key, n.name + QStringLiteral("@?")));
                m_deletionsOf[key].insert(m_accountDeletion.value(key));
                continue;
            }
            const QString deletion = m_accountDeletion.take(key);
            m_lastLive.insert(key, record.value(QStringLiteral("data")).toObject());
            if (was.contains(QStringLiteral("deletedAt")) && !key.startsWith(QStringLiteral("project/"))) {
                // Undoing a deletion takes a change its user made where the deletion had not
                // arrived, or "Apply mine again" on the change it replaced.
                if (usersChange)
                    ++m_drawn.revived;
                else
                    fail(kRevived, where(n, key) + QStringLiteral(": the account held it deleted (%1) and took it back live from this device, "
                                                                 "with no change of its user made before that deletion arrived there (%2)")
                                                       .arg(deletion, apart(m_lastLive.value(key), record.value(QStringLiteral("data")).toObject())));
            } else if (!was.isEmpty() && !was.contains(QStringLiteral("deletedAt")) && !usersChange) {
                // Without a change of its user, a push only follows what the account holds.
                const QString back = wentBack(key, was.value(QStringLiteral("data")).toObject(), record.value(QStringLiteral("data")).toObject(), weighed);
                if (!back.isEmpty())
                    fail(kNewest, where(n, key) + QStringLiteral(": a push with no change of this device's user replaced what a user wrote "
                                                                "at the account: ") + back);
            }
            if (!key.startsWith(QStringLiteral("project/")))
                continue;
            const QString pid = key.mid(8);
            if (was.isEmpty())
                continue;
            const QString before = was.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString();
            const QString now = record.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).toString();
            // A rename made on this device and not taken by the account yet: the push is the
            // user's change, not bookkeeping alone.
            const bool renamed = m_renameUnsent.value(n.name).contains(pid) && m_renamedOn.value(n.name).contains(pid + u'/' + now);
            m_renameUnsent[n.name].remove(pid);
            if (was.contains(QStringLiteral("deletedAt"))) {
                // A project brought back by a change its user made there is that user's change;
                // by bookkeeping alone, it undoes the deletion.
                if (renamed)
                    ++m_drawn.revivedByAnEdit;
                else
                    fail(kBookkeeping, where(n, key) + QStringLiteral(": the owner's deleted project is live again at the account, "
                                                                     "written by bookkeeping of %1")
                                                           .arg(n.name));
                continue;
            }
            if (before != now && !renamed)
                fail(kBookkeeping, where(n, key) + QStringLiteral(": the account's name \"%1\" went back to \"%2\" by bookkeeping of this device")
                                                       .arg(before, now));
        }
        m_appliedSeen = applied.size();
    }

    // Nothing of the user's leaves their device unless the user deleted it, the account holds its
    // deletion, or it is in an archive the user was told of.
    void checkLeft(Node &n, const Rows &before, const Rows &after, const QStringList &toasts) {
        const QString user = m_people[n.person].userId;
        const QHash<QString, QJsonObject> account = accountOf(n.person);
        // The rows the archives told of hold, each by its own kind and id.
        QSet<QString> archived;
        for (const QString &t : toasts) {
            const qsizetype at = t.lastIndexOf(QStringLiteral(" kept in "));
            if (at < 0)
                continue;
            const ZipListing zip = listZip(t.mid(at + 9).chopped(1));
            for (qsizetype i = 0; i < zip.names.size(); ++i) {
                if (zip.names[i] != QStringLiteral("unsynced-changes.json"))
                    continue;
                const QJsonDocument doc = QJsonDocument::fromJson(zip.contents[i]);
                const QJsonArray copies = doc.isArray() ? doc.array() : doc.object().value(QStringLiteral("unsyncedChanges")).toArray();
                for (const QJsonValue &c : copies)
                    archived.insert(c.toObject().value(QStringLiteral("kind")).toString() + u'/' + c.toObject().value(QStringLiteral("clientId")).toString());
            }
        }
        for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
            if (after.contains(it.key()))
                continue;
            bool mine = false;
            for (const Node &other : m_nodes)
                mine = mine || (other.person == n.person && m_authoredOn.value(other.name).contains(it.key()));
            if (!mine || m_deletedBy.value(user).contains(it.key()) || m_discardedBy.value(user).contains(it.key()))
                continue;
            const auto at = account.constFind(it.key());
            if (at != account.constEnd() && at->contains(QStringLiteral("deletedAt")))
                continue;
            if (!archived.contains(it.key()))
                fail(kKept, where(n, it.key()) + QStringLiteral(": left the device of its author, who never deleted it, with no archive "
                                                                "told of (the account %1)")
                                                     .arg(at == account.constEnd() ? QStringLiteral("never had it") : QStringLiteral("holds it live")));
        }
    }

    // Paths and numbers as the device holds them.
    void checkDevice(Node &n, const Rows &rows) {
        QHash<QString, QJsonObject> tasks;
        for (auto it = rows.constBegin(); it != rows.constEnd(); ++it)
            if (it.key().startsWith(QStringLiteral("task/")))
                tasks.insert(it.key().mid(5), dataOf(it.value()));
        QHash<QString, QString> byNumber;
        for (auto it = tasks.constBegin(); it != tasks.constEnd(); ++it) {
            const QJsonObject &t = *it;
            const QString parent = t.value(QStringLiteral("parent_id")).toString();
            const QString path = t.value(QStringLiteral("path")).toString();
            const qint64 depth = t.value(QStringLiteral("depth")).toInteger();
            QString want = QStringLiteral("/");
            qint64 wantDepth = 0;
            if (!parent.isEmpty()) {
                const auto p = tasks.constFind(parent);
                if (p == tasks.constEnd()) {
                    fail(kPaths, where(n, QStringLiteral("task/") + it.key()) + QStringLiteral(": names parent %1, which the device does not hold").arg(parent));
                    continue;
                }
                want = p->value(QStringLiteral("path")).toString() + parent + u'/';
                wantDepth = p->value(QStringLiteral("depth")).toInteger() + 1;
            }
            if (path != want || depth != wantDepth)
                fail(kPaths, where(n, QStringLiteral("task/") + it.key()) +
                                 QStringLiteral(": path %1 depth %2 under parent %3, which puts it at %4 depth %5")
                                     .arg(path)
                                     .arg(depth)
                                     .arg(parent.isEmpty() ? QStringLiteral("(none)") : parent, want)
                                     .arg(wantDepth));
            const QString number = t.value(QStringLiteral("project_id")).toString() + u'#' + QString::number(t.value(QStringLiteral("number")).toInteger());
            const auto other = byNumber.constFind(number);
            if (other != byNumber.constEnd()) {
                const QJsonObject &o = tasks[*other];
                const bool sameSuffix = o.value(QStringLiteral("key_suffix")) == t.value(QStringLiteral("key_suffix"));
                const QString madeA = m_createdOn.value(*other), madeB = m_createdOn.value(it.key());
                if (sameSuffix || (!madeA.isEmpty() && madeA == madeB))
                    fail(kNumbers, where(n, QStringLiteral("task/") + it.key()) +
                                       QStringLiteral(": holds number %1 twice (with task %2), not two devices' offline tasks").arg(number, *other));
            }
            byNumber.insert(number, it.key());
        }
    }

    // The differences between the device and the account that nothing explains: not a listed
    // entry, not a record that cannot stand anywhere, not a reference emptied here because what it
    // names is deleted or cannot stand anywhere.
    QStringList differences(Node &n, const Rows &rows) {
        const QHash<QString, QJsonObject> account = accountOf(n.person);
        QHash<QString, SyncHeldEntry> listed;
        for (const SyncHeldEntry &e : heldOf(n))
            listed.insert(e.kind + u'/' + e.clientId, e);
        QSet<QString> keys(rows.keyBegin(), rows.keyEnd());
        for (auto it = account.constBegin(); it != account.constEnd(); ++it)
            if (!it->contains(QStringLiteral("deletedAt")))
                keys.insert(it.key());
        QStringList out;
        for (const QString &key : std::as_const(keys)) {
            const QByteArray here = rows.value(key);
            QByteArray there;
            if (live(account, key))
                there = QJsonDocument::fromJson(QJsonDocument(account[key].value(QStringLiteral("data")).toObject()).toJson(QJsonDocument::Compact))
                            .toJson(QJsonDocument::Compact);
            if (here == there)
                continue;
            const auto entry = listed.constFind(key);
            if (entry != listed.constEnd() && explained(*entry, here, there))
                continue;
            // The user took it off the list: their version stays here by their choice.
            if (m_dismissedOn.value(n.name).contains(key))
                continue;
            // A row that cannot stand is kept quietly wherever it arrives; a device that held an
            // earlier version of it keeps that one meanwhile.
            if (standsNowhere(account, key) && (here.isEmpty() || keptQuietly(n, key)))
                continue;
            if (!here.isEmpty() && !there.isEmpty() && onlyEmptiedReferences(key, dataOf(here), dataOf(there), account))
                continue;
            // A task's place is derived from its parent on each device (PathFollowsParent checks
            // it there); the account may hold the place its writer saw.
            if (!here.isEmpty() && !there.isEmpty() && key.startsWith(QStringLiteral("task/")) && apartOnlyInPlace(dataOf(here), dataOf(there)))
                continue;
            out << key + QStringLiteral("\n   here:    ") + QString::fromUtf8(here) + QStringLiteral("\n   account: ") + QString::fromUtf8(there);
        }
        return out;
    }
    static bool keptQuietly(Node &n, const QString &key) {
        return !select(*n.device, QStringLiteral("SELECT 1 FROM sync_held WHERE direction = 'in' AND status = 'parked' AND kind = ? AND client_id = ?"),
                       {key.section(u'/', 0, 0), key.section(u'/', 1)})
                    .isEmpty();
    }
    static QSet<QString> pendingOf(Node &n) {
        QSet<QString> out;
        for (const QList<db::SqlValue> &r :
             select(*n.device, QStringLiteral("SELECT kind || '/' || client_id FROM sync_registry WHERE synced_rev < rev"), {}))
            out.insert(db::textFromSql(r.first()).value_or(QString()));
        return out;
    }
    static QHash<QString, qint64> revisionsOf(Node &n) {
        QHash<QString, qint64> out;
        for (const QList<db::SqlValue> &r : select(*n.device, QStringLiteral("SELECT kind || '/' || client_id, rev FROM sync_registry"), {}))
            out.insert(db::textFromSql(r[0]).value_or(QString()), db::integerFromSql(r[1]).value_or(0));
        return out;
    }
    static QList<SyncHeldEntry> heldOf(Node &n) { return await(n.device->container->get(syncLocalRepositoryProvider)->heldEntries()); }

    static bool apartOnlyInPlace(QJsonObject here, QJsonObject there) {
        for (const QString &derived : {QStringLiteral("path"), QStringLiteral("depth")}) {
            here.remove(derived);
            there.remove(derived);
        }
        return here == there;
    }

    static bool onlyEmptiedReferences(const QString &key, QJsonObject here, QJsonObject there, const QHash<QString, QJsonObject> &account) {
        for (const auto &[field, kind] : referencesOf(key.section(u'/', 0, 0))) {
            const QString named = there.value(field).toString();
            // Deleted at the account, or live there under a row it deleted: it stands on no
            // device, and each shows the reference empty while the account keeps it.
            const QString namedKey = kind + u'/' + named;
            if (here.value(field).isNull() && !named.isEmpty() && (!live(account, namedKey) || standsNowhere(account, namedKey))) {
                here.remove(field);
                there.remove(field);
            }
        }
        return here == there;
    }

    // A row's fields as its users write them: without the place a task takes from its parent, the
    // times, and the counters and keys a device moves aside by itself.
    static QJsonObject userFields(const QString &key, QJsonObject data) {
        static const QStringList derived{QStringLiteral("path"), QStringLiteral("depth"), QStringLiteral("updated_at"),
                                         QStringLiteral("next_task_number"), QStringLiteral("key"), QStringLiteral("key_suffix")};
        if (key.startsWith(QStringLiteral("task/")) || key.startsWith(QStringLiteral("project/")))
            for (const QString &field : derived)
                data.remove(field);
        data.remove(QStringLiteral("updated_at"));
        return data;
    }

    // Where a push that carries no change of its user moves a row away from the account's
    // version in what users write: nothing when it does not (a reference emptied because what it
    // names is gone, a task lifted from under a deleted one or put elsewhere to undo a loop).
    static QString wentBack(const QString &key, const QJsonObject &was, const QJsonObject &pushed, const QHash<QString, QJsonObject> &account) {
        QJsonObject a = userFields(key, was), b = userFields(key, pushed);
        for (const auto &[field, kind] : referencesOf(key.section(u'/', 0, 0))) {
            const QString namedKey = kind + u'/' + a.value(field).toString();
            if (b.value(field).isNull() && (!live(account, namedKey) || standsNowhere(account, namedKey))) {
                a.remove(field);
                b.remove(field);
            }
        }
        // A task whose parent the account deleted is lifted to where it can stand, and one in a
        // loop the account holds is put where it stood.
        const QString parentKey = QStringLiteral("task/") + a.value(QStringLiteral("parent_id")).toString();
        if (key.startsWith(QStringLiteral("task/")) &&
            (underItself(account, key.mid(5)) || (!a.value(QStringLiteral("parent_id")).isNull() && (!live(account, parentKey) || standsNowhere(account, parentKey))))) {
            for (const QString &place : {QStringLiteral("parent_id"), QStringLiteral("sort_order")}) {
                a.remove(place);
                b.remove(place);
            }
        }
        for (auto it = a.constBegin(); it != a.constEnd(); ++it)
            if (b.value(it.key()) != it.value())
                return QStringLiteral("%1 was %2, is %3")
                    .arg(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)),
                         QString::fromUtf8(QJsonDocument(QJsonArray{b.value(it.key())}).toJson(QJsonDocument::Compact)));
        for (auto it = b.constBegin(); it != b.constEnd(); ++it)
            if (!a.contains(it.key()))
                return it.key() + QStringLiteral(" was not there");
        return {};
    }

    // The fields two versions of a row differ in, for a report.
    static QString apart(const QJsonObject &was, const QJsonObject &is) {
        QStringList out;
        for (auto it = is.constBegin(); it != is.constEnd(); ++it)
            if (was.value(it.key()) != it.value())
                out << it.key() + u'=' + QString::fromUtf8(QJsonDocument(QJsonArray{it.value()}).toJson(QJsonDocument::Compact)) +
                           QStringLiteral(" (last live at the account ") +
                           QString::fromUtf8(QJsonDocument(QJsonArray{was.value(it.key())}).toJson(QJsonDocument::Compact)) + u')';
        return out.isEmpty() ? QStringLiteral("as it last stood at the account") : out.join(QStringLiteral(", "));
    }

    // Whether the account's live task stands, through its parents, under itself.
    static bool underItself(const QHash<QString, QJsonObject> &account, const QString &taskId) {
        QString at = taskId;
        for (int depth = 0; depth < 64; ++depth) {
            const QString key = QStringLiteral("task/") + at;
            if (!live(account, key))
                return false;
            at = account[key].value(QStringLiteral("data")).toObject().value(QStringLiteral("parent_id")).toString();
            if (at.isEmpty())
                return false;
            if (at == taskId)
                return true;
        }
        return false;
    }

    // "Everything is synced" only while nothing waits and the device holds what the account does.
    void checkHeadline(Node &n, const Rows &rows) {
        if (n.device->status().headline() != QStringLiteral("Everything is synced"))
            return;
        if (n.device->pending() != 0) {
            fail(kSynced, where(n, QString()) + QStringLiteral(": says everything is synced with %1 change(s) pending").arg(n.device->pending()));
            return;
        }
        const QStringList diff = differences(n, rows);
        if (!diff.isEmpty())
            fail(kSynced, where(n, diff.first().section(u'\n', 0, 0)) +
                              QStringLiteral(": says everything is synced while it differs from the account in %1 row(s), first:\n   ").arg(diff.size()) +
                              diff.first().section(u'\n', 1));
    }

    // ---- quiet ----

    void quiet() {
        StandInSync &sync = server.sync();
        sync.stopRefusingPushes();
        for (Node &n : m_nodes) {
            n.offline = 0;
            n.refusedCycles = 0;
        }
        syncUntilQuiet();
        // A record that waits at quiet has nothing left to wait for: "Try again" must settle it.
        bool retried = false;
        for (Node &n : m_nodes) {
            // A copy: each action gives the status a new list.
            const QList<SyncHeldItem> held = n.device->status().state().held;
            for (const SyncHeldItem &item : held)
                if (item.status == SyncHeldEntry::Status::Waiting || item.status == SyncHeldEntry::Status::Refused) {
                    m_did = QStringLiteral("quiet retry of ") + item.heldKey().text();
                    m_unsentWrite[n.name].insert(item.kind + u'/' + item.clientId);
                    window(n, [&] {
                        settle(n);
                        (void)await(n.device->status().act(SyncHeldAction::Retry, item.heldKey()));
                        settle(n);
                    });
                    retried = true;
                }
        }
        if (retried)
            syncUntilQuiet();
        for (Node &n : m_nodes) {
            const Rows rows = rowsOf(*n.device->database);
            checkDevice(n, rows);
            checkHeadline(n, rows);
            if (n.device->pending() != 0) {
                QStringList waiting;
                for (const QList<db::SqlValue> &r : select(*n.device, QStringLiteral("SELECT kind || '/' || client_id || ' rev ' || rev || "
                                                                                    "CASE WHEN deleted_at IS NULL THEN '' ELSE ' (deletion)' END "
                                                                                    "FROM sync_registry WHERE synced_rev < rev ORDER BY 1"),
                                                           {}))
                    waiting << db::textFromSql(r.first()).value_or(QString());
                fail(kQuiet, where(n, waiting.value(0)) + QStringLiteral(": %1 change(s) still pending at quiet: ").arg(waiting.size()) +
                                 waiting.join(QStringLiteral(", ")));
            }
            for (const QString &d : differences(n, rows))
                fail(kQuiet, where(n, d.section(u'\n', 0, 0)) + QStringLiteral(": differs from the account at quiet\n") + d.section(u'\n', 1));
            const QList<SyncHeldItem> held = n.device->status().state().held;
            for (const SyncHeldItem &item : held) {
                const QList<SyncHeldAction> acts = SyncHeldUsecases::actionsFor(item);
                const bool actionable = std::any_of(acts.cbegin(), acts.cend(), [](SyncHeldAction a) { return a != SyncHeldAction::Open; });
                if (!actionable || item.status == SyncHeldEntry::Status::Waiting || item.status == SyncHeldEntry::Status::Refused)
                    fail(kListed, where(n, item.kind + u'/' + item.clientId) +
                                      QStringLiteral(": listed at quiet with nothing that settles it: \"%1\"").arg(SyncHeldUsecases::sentenceOf(item)));
            }
        }
        // Every deletion the account holds was written by a device whose user made it.
        const QHash<QString, QJsonObject> account = accountOf(0);
        for (auto it = account.constBegin(); it != account.constEnd(); ++it)
            if (it.key().startsWith(QStringLiteral("task/")) && underItself(account, it.key().mid(5)))
                fail(kLoop, QStringLiteral("seed %1 at quiet row %2: the account holds the task under itself").arg(m_seed).arg(it.key()));
        // What "Apply mine again" wrote back stands, unless a later change of a user replaced it.
        for (auto it = m_expectBack.constBegin(); it != m_expectBack.constEnd(); ++it) {
            const Expected &e = *it;
            if (!live(account, e.root) || live(account, it.key()) || m_accountDeletion.value(it.key()) != e.deletion)
                continue;
            const QJsonObject data = dataOf(m_gone.value(e.device).value(it.key()));
            bool elsewhereGone = false;
            for (const auto &[field, kind] : parentsOf(it.key().section(u'/', 0, 0))) {
                const QString named = kind + u'/' + data.value(field).toString();
                elsewhereGone = elsewhereGone || (!data.value(field).toString().isEmpty() && !live(account, named));
            }
            if (elsewhereGone)
                continue;
            for (Node &n : m_nodes)
                if (n.name == e.device)
                    fail(kNewest, where(n, it.key()) + QStringLiteral(": \"Apply mine again\" on %1 at step %2 brought it back, but this row, "
                                                                     "which the deletion it replaced took with it (%3), stays deleted at the account")
                                                           .arg(e.root)
                                                           .arg(e.step)
                                                           .arg(e.deletion));
        }
        for (auto it = account.constBegin(); it != account.constEnd(); ++it) {
            if (!it->contains(QStringLiteral("deletedAt")) || !m_writer.contains(it.key()))
                continue;
            const QString writer = m_writer.value(it.key());
            for (const Node &n : m_nodes)
                if (n.name == writer && !m_deletedBy.value(m_people[n.person].userId).contains(it.key()) && !m_badDeletions.contains(it.key()))
                    fail(kDeletions, where(n, it.key()) + QStringLiteral(": at quiet the account holds a deletion this device's user never made"));
        }
    }

    void syncUntilQuiet() {
        for (int round = 0; round < 10; ++round) {
            const qsizetype taken = server.sync().appliedPushes().size();
            qint64 pending = 0;
            for (Node &n : m_nodes) {
                cycle(n, false);
                pending += n.device->pending();
            }
            if (pending == 0 && server.sync().appliedPushes().size() == taken && round > 0)
                return;
        }
    }

    // ---- database helpers ----

    static QList<QList<db::SqlValue>> select(Device &d, const QString &sql, const QList<db::SqlValue> &args) {
        return await(d.database->read([sql, args](db::Connection &c) {
            QList<QList<db::SqlValue>> out;
            db::Statement st(c.handle(), sql);
            st.bindAll(args);
            while (st.step()) {
                QList<db::SqlValue> row;
                for (int i = 0; i < st.columnCount(); ++i)
                    row << st.value(i);
                out << row;
            }
            return out;
        }));
    }
    static void exec(Device &d, const QString &sql, const QList<db::SqlValue> &args) {
        await(d.database->write([sql, args](db::Connection &c) { c.execute(sql, args); }));
    }

    quint32 m_seed;
    Options m_options;
    std::mt19937 m_rng;
    int m_step = 0;
    QTemporaryDir m_dir;

public:
    StandInServer server;

private:
    QList<Person> m_people;
    std::vector<Node> m_nodes;
    Drawn m_drawn;
    QList<Violation> m_violations;
    qsizetype m_appliedSeen = 0;
    // Per device: rows its user wrote there; project renames made there ("projectId/name").
    QHash<QString, QSet<QString>> m_authoredOn;
    QHash<QString, QSet<QString>> m_renamedOn;
    // Per device: projects it renamed that the account has not taken from it yet.
    QHash<QString, QSet<QString>> m_renameUnsent;
    // Per task: the device that made it.
    QHash<QString, QString> m_createdOn;
    // Per user: rows they deleted, directly or with what held them, and on which device; until
    // the row is back on that device.
    QHash<QString, QHash<QString, QString>> m_deletedBy;
    // Per device: the action ("device@step") that deleted each row there.
    QHash<QString, QHash<QString, QString>> m_deletedAct;
    // The action whose deletion the account holds, per row; and every one it took of the row.
    QHash<QString, QString> m_accountDeletion;
    QHash<QString, QSet<QString>> m_deletionsOf;
    // Per user: rows they took away through the list ("Dismiss", "Use the account's version"), and
    // on which device; until the entry leaves that device's list.
    QHash<QString, QHash<QString, QString>> m_discardedBy;
    // Per device: its own changes the user dismissed from the list, as the row was then; until the
    // row moves on or equals the account's.
    QHash<QString, QHash<QString, QByteArray>> m_dismissedOn;
    // Per device: rows its user wrote there (or applied again) that the account has not taken.
    QHash<QString, QSet<QString>> m_unsentWrite;
    // Per device: rows that left it, as they were, and the account's deletion of each then.
    QHash<QString, QHash<QString, QByteArray>> m_gone;
    QHash<QString, QHash<QString, QString>> m_goneBy;
    // Rows "Apply mine again" brings back with the row it was pressed on.
    struct Expected {
        QString device;
        QString deletion;
        QString root;
        int step = 0;
    };
    QHash<QString, Expected> m_expectBack;
    // The last live version the account took of each row.
    QHash<QString, QJsonObject> m_lastLive;
    // Per record: the device whose push the account took last.
    QHash<QString, QString> m_writer;
    // Deletions already reported.
    QHash<QString, bool> m_badDeletions;
    QHash<QString, bool> m_reported;
    bool m_tracing = qEnvironmentVariableIsSet("TOVRIN_SYNC_MODEL_TRACE");
    QStringList m_trace;
    QString m_did;
};

} // namespace tovrin::test
