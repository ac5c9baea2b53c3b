/*
 * Drives the release notes page of one version: the grouped entry rows, the editable body and the
 * actions on them. It starts once the component is complete and both ids are set, then follows the
 * roadmap notifier and a stream of entries. The body is seeded once, when both sources have
 * delivered; after that, stream updates replace the entries and leave the editor alone. Actions
 * run as coroutines through launch, which logs their failures. Since the page can close during a
 * wait, they check a QPointer before touching it again.
 */
#include "release_notes_screen_model.h"

#include "core/platform/share_sheet.h"
#include "core/providers/qml_container.h"
#include "core/utils/app_logger.h"
#include "core/utils/share_origin.h"
#include "features/projects/project_providers.h"
#include "features/scopes/domain/release_note_usecases.h"
#include "features/scopes/domain/version_usecases.h"
#include "features/scopes/scope_providers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include <algorithm>
#include <exception>

namespace tovrin {

namespace {

// setEntries fills the values in this order; roles a row kind does not use hold empty text.
const QList<QByteArray> kRoles{"rowKind", "label", "noteId", "summary", "taskKey"};

// The store's limit of an entry's summary, in UTF-16 units.
constexpr qsizetype kSummaryLimit = 500;

} // namespace

ReleaseNotesScreenModel::ReleaseNotesScreenModel(QObject *parent) : QObject(parent), m_rows(kRoles) {}

ReleaseNotesScreenModel::~ReleaseNotesScreenModel() = default;

void ReleaseNotesScreenModel::setProjectId(const QString &projectId) {
    // The ids are fixed once the page has started, because the notifier and the entry stream are
    // bound to them.
    if (projectId == m_projectId || m_started)
        return;
    m_projectId = projectId;
    emit idsChanged();
    start();
}

void ReleaseNotesScreenModel::setVersionId(const QString &versionId) {
    if (versionId == m_versionId || m_started)
        return;
    m_versionId = versionId;
    emit idsChanged();
    start();
}

void ReleaseNotesScreenModel::componentComplete() {
    m_complete = true;
    start();
}

// Called from both id setters and from componentComplete, in whatever order they come; only the
// call that finds everything present goes through, and m_started stops later ones.
void ReleaseNotesScreenModel::start() {
    if (m_started || !m_complete || m_projectId.isEmpty() || m_versionId.isEmpty())
        return;
    m_container = installedContainer(qmlEngine(this));
    if (!m_container)
        return;
    try {
        m_notifier = m_container->get(scopesNotifierProvider, m_projectId);
        m_writeBlock = m_container->get(projectWriteBlockProvider, m_projectId);
    } catch (...) {
        AppLogger::warn(QStringLiteral("The release notes page could not start: ") +
                        AppLogger::describe(std::current_exception()));
        // m_started is still false here, so launch and retry do nothing on a page that could not
        // start.
        return;
    }
    m_started = true;
    connect(m_notifier.get(), &ScopesNotifier::stateChanged, this, &ReleaseNotesScreenModel::onStateChanged);
    connect(&m_notesLoad, &StreamsLoad::changed, this, &ReleaseNotesScreenModel::loadStateChanged);
    watchNotes();
    // The notifier may already hold the version, so its present state is taken in without waiting
    // for a signal.
    onStateChanged();
}

// Entries drafted or edited on another device arrive while the page is open.
void ReleaseNotesScreenModel::watchNotes() {
    // retry() comes through here again, so the failed load is forgotten before the new stream is
    // watched.
    m_notesLoad.clear();
    try {
        m_notesStream = m_container->get(scopeRepositoryProvider)->watchNotes(m_versionId);
    } catch (...) {
        AppLogger::warn(QStringLiteral("The release notes could not be followed: ") +
                        AppLogger::describe(std::current_exception()));
        return;
    }
    m_notesLoad.watch(m_notesStream.get());
    m_notesStream->onValue(this, [this](const QList<ReleaseNote> &notes) {
        // Before the seed, a delivery goes through onStateChanged, because it may be the last
        // piece the seeding waits for. Afterwards it only replaces the entries, and the user's
        // text stays.
        if (m_seeded)
            setEntries(notes);
        else
            onStateChanged();
    });
}

int ReleaseNotesScreenModel::loadState() const {
    if (!m_notifier)
        return LoadState::Loading;
    const LoadState::Value reads = LoadState::combine({m_notifier->versionsLoadState(), m_notesLoad.value()});
    if (reads != LoadState::Ready)
        return reads;
    // A version that is gone has nothing to seed.
    return m_seeded || !version() ? LoadState::Ready : LoadState::Loading;
}

void ReleaseNotesScreenModel::retry() {
    if (!m_started)
        return;
    // Only the read that failed is repeated; a healthy entry stream keeps running while the
    // roadmap is fetched again.
    if (m_notifier->versionsLoadState() == LoadState::Failed)
        m_notifier->retry();
    if (m_notesLoad.value() == LoadState::Failed)
        watchNotes();
}

std::optional<ProjectVersion> ReleaseNotesScreenModel::version() const {
    return m_notifier ? m_notifier->state().versionById(m_versionId) : std::nullopt;
}

bool ReleaseNotesScreenModel::versionKnown() const { return version().has_value(); }

QString ReleaseNotesScreenModel::title() const {
    const std::optional<ProjectVersion> v = version();
    return v ? v->displayName() : QStringLiteral("Release notes");
}

void ReleaseNotesScreenModel::setBody(const QString &body) {
    if (body == m_body)
        return;
    m_body = body;
    emit bodyChanged();
}

void ReleaseNotesScreenModel::onStateChanged() {
    const std::optional<ProjectVersion> v = version();
    // The stored body comes in once per version; afterwards the editor is the user's.
    if (v && m_loadedVersionId != v->id()) {
        m_loadedVersionId = v->id();
        setBody(v->notes().value_or(QString()));
    }
    emit versionChanged();
    // The entries are the same, but their headings come from the roadmap's phases, which may have
    // been renamed or reordered.
    setEntries(m_entries);
    // The first reload waits for the roadmap and the version, so the stored body is there before
    // a seed is proposed: seeded earlier, the proposal would stand in for the stored text.
    if (!m_seeded && m_notifier->ready() && m_notifier->versionsKnown() && v && m_notesStream &&
        m_notesStream->value()) {
        m_seeded = true;
        setEntries(*m_notesStream->value());
        m_loadedVersionId = m_versionId;
        setBody(ReleaseNoteUsecases::editableBodySeed(m_body, m_entries, m_notifier->state().phases));
    }
    // Seeding or losing the version changes loadState() without either read changing, so it is
    // announced here.
    emit loadStateChanged();
}

// Rebuilds the flat list of phase heading, kind heading and entries. The list is taken by value
// because onStateChanged passes m_entries itself, which is overwritten below.
void ReleaseNotesScreenModel::setEntries(QList<ReleaseNote> entries) {
    const bool countChanged = entries.size() != m_entries.size();
    m_entries = std::move(entries);
    const QList<ScopePhase> phases = m_notifier ? m_notifier->state().phases : QList<ScopePhase>();
    QList<KeyedListModel::Row> rows;
    for (const ReleaseNotePhaseGroup &group : ReleaseNoteUsecases::grouped(m_entries, phases)) {
        // This label stays for entries without a phase and for those whose phase is not in the
        // current roadmap.
        QString label = QStringLiteral("Other work");
        for (const ScopePhase &phase : phases) {
            if (group.phaseId && phase.id() == *group.phaseId)
                label = phase.name();
        }
        // Headings need keys that stay the same between deliveries and differ from each other.
        // Phase p1 gives "phase:p1", its kind headings add a colon and the kind's name, and
        // entries use their own id.
        const QString groupKey = QStringLiteral("phase:") + group.phaseId.value_or(QString());
        rows.append({groupKey, {QStringLiteral("phase"), label, QString(), QString(), QString()}});
        for (const ReleaseNoteKindGroup &kind : group.kinds) {
            rows.append({groupKey + u':' + enumName(kind.kind),
                         {QStringLiteral("kind"), ReleaseNoteUsecases::kindLabel(kind.kind), QString(), QString(), QString()}});
            for (const ReleaseNote &note : kind.notes)
                rows.append({note.id(),
                             {QStringLiteral("entry"), QString(), note.id(), note.summary(),
                              note.taskKey().value_or(QString())}});
        }
    }
    m_rows.setRows(rows);
    // Signals a change in the number of entries only; an edited summary reaches the view through
    // the rows.
    if (countChanged)
        emit entriesChanged();
}

std::shared_ptr<Toasts> ReleaseNotesScreenModel::toasts() const {
    return m_container ? m_container->get(toastsProvider) : std::make_shared<Toasts>(nullptr);
}

// Shows the block's message itself when it answers true, so callers just stop. It belongs right
// before a write, not in a passive check.
bool ReleaseNotesScreenModel::refusedByBlock() {
    if (!m_writeBlock || !m_writeBlock->value())
        return false;
    toasts()->showErrorToast(m_writeBlock->value()->toast);
    return true;
}

// Starts an action and returns at its first suspension. The work is a parameter of the inner
// coroutine, so the closure and the values it captured live in that frame until the action ends.
// Past the m_started test, the actions can rely on the container and the notifier being set.
template <class Work> void ReleaseNotesScreenModel::launch(const QString &what, Work work) {
    if (!m_started)
        return;
    // Failures never reach the event loop: logged, and the page keeps its last state.
    [](QString what, Work work) -> QCoro::Task<void> {
        try {
            auto task = work();
            co_await task;
        } catch (...) {
            AppLogger::warn(what + QStringLiteral(" failed: ") + AppLogger::describe(std::current_exception()));
        }
    }(what, std::move(work));
}

// Fetches the entries anew after a write. With seedBody the body is proposed again from them;
// without it, unsaved text in the editor is kept.
QCoro::Task<void> ReleaseNotesScreenModel::reload(bool seedBody) {
    QPointer<ReleaseNotesScreenModel> self(this);
    auto fetch = m_container->get(scopeRepositoryProvider)->fetchNotes(m_versionId);
    QList<ReleaseNote> notes = co_await fetch;
    if (!self)
        co_return;
    setEntries(std::move(notes));
    if (seedBody) {
        m_loadedVersionId = m_versionId;
        setBody(ReleaseNoteUsecases::editableBodySeed(m_body, m_entries, m_notifier->state().phases));
    }
}

QCoro::Task<void> ReleaseNotesScreenModel::runDraft() {
    if (refusedByBlock() || m_drafting)
        co_return;
    QPointer<ReleaseNotesScreenModel> self(this);
    // The service, toasts and roadmap state are held locally, so the draft can run on and finish
    // even if the page closes meanwhile.
    const std::shared_ptr<ScopeService> service = m_container->get(scopeServiceProvider);
    const std::shared_ptr<Toasts> shown = toasts();
    const ScopesState state = m_notifier->state();
    std::optional<ProjectVersion> target = state.versionById(m_versionId);
    // Two drafts at once would list the same tasks twice; the second tap waits for nothing.
    m_drafting = true;
    emit draftingChanged();
    // Clears the flag on whichever way the draft ends. If the page is gone there is nothing to
    // reset.
    const auto finish = [&self] {
        if (self) {
            self->m_drafting = false;
            emit self->draftingChanged();
        }
    };
    qint64 added = 0;
    try {
        // The roadmap state may not hold the version, so the repository is asked before giving up.
        if (!target) {
            auto find = service->repository()->findVersion(m_versionId);
            target = co_await find;
        }
        if (!self || !target) {
            finish();
            co_return;
        }
        auto read = m_container->get(roadmapTaskSourceProvider)->tasksOf(m_projectId);
        const RoadmapTaskList tasks = co_await read;
        auto run = service->draftNotes(state.phases, state.scopes, tasks.tagNamesByTask, tasks.tasks, *target);
        added = co_await run;
        if (!self)
            co_return;
        // The draft may have added entries, so the body is seeded again along with the list.
        auto again = reload(true);
        co_await again;
    } catch (...) {
        finish();
        // Rethrown after the flag is cleared, so that launch logs it.
        throw;
    }
    finish();
    if (!self)
        co_return;
    shown->showInfoToast(added == 0 ? QStringLiteral("Nothing new to add — everything that shipped is already listed")
                                    : QStringLiteral("Added ") + QString::number(added) +
                                          (added == 1 ? QStringLiteral(" note") : QStringLiteral(" notes")));
}

QCoro::Task<void> ReleaseNotesScreenModel::runExport(std::optional<QRectF> origin) {
    const std::optional<ProjectVersion> v = version();
    if (!v)
        co_return;
    // The stored body, not the editor's unsaved text.
    const QString text = ReleaseNoteUsecases::toMarkdown(m_entries, m_notifier->state().phases, *v);
    // Copying comes before sharing, so the text is on the clipboard even when the share sheet
    // fails. On platforms without a clipboard the pointer is null.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    toasts()->showSuccessToast(QStringLiteral("Markdown copied"));
    auto share = m_container->get(shareSheetProvider)->shareText(text, QStringLiteral("Release notes ") + v->displayName(),
                                                                 origin);
    co_await share;
}

QCoro::Task<void> ReleaseNotesScreenModel::runSaveBody() {
    if (refusedByBlock())
        co_return;
    const std::optional<ProjectVersion> v = version();
    if (!v)
        co_return;
    QPointer<ReleaseNotesScreenModel> self(this);
    const std::shared_ptr<Toasts> shown = toasts();
    const QString trimmed = m_body.trimmed();
    ProjectVersion::Changes changes;
    // A body of nothing but spaces trims to empty and clears the stored note, rather than storing
    // blank text.
    if (trimmed.isEmpty())
        changes.clearNotes = true;
    else
        changes.notes = trimmed;
    auto edit = m_container->get(scopeServiceProvider)->editVersion(v->id(), changes);
    const VersionEditResult result = co_await edit;
    if (!self)
        co_return;
    if (result == VersionEditResult::saved)
        shown->showSuccessToast(QStringLiteral("Release note saved"));
    else if (result == VersionEditResult::duplicate)
        shown->showErrorToast(VersionUsecases::duplicateMessage(v->name(), v->buildNumber()));
}

QCoro::Task<void> ReleaseNotesScreenModel::runSaveEntry(QString noteId, QString text) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const ReleaseNote &n) { return n.id() == noteId; });
    QString trimmed = text.trimmed();
    // An unknown entry, an empty text or an unchanged one ends quietly. This comes before the
    // block test, so leaving a field untouched raises no error toast.
    if (it == m_entries.end() || trimmed.isEmpty() || trimmed == it->summary())
        co_return;
    if (refusedByBlock()) {
        // Tells the view that this entry's text was not stored; the failure path below sends the
        // same signal.
        emit entryRefused(noteId);
        co_return;
    }
    QPointer<ReleaseNotesScreenModel> self(this);
    // Copied because a stream delivery during the wait replaces m_entries and would leave the
    // iterator dangling.
    const ReleaseNote entry = *it;
    try {
        // Cuts after trimming: a summary of 620 units is stored as its first 500.
        auto edit = m_container->get(scopeServiceProvider)->editNote(entry, trimmed.left(kSummaryLimit));
        co_await edit;
    } catch (...) {
        if (self)
            emit self->entryRefused(noteId);
        throw;
    }
    if (!self)
        co_return;
    // The body is not seeded again, so correcting one entry does not overwrite what is being typed
    // in the editor.
    auto again = reload(false);
    co_await again;
}

// Takes the id by value, so the coroutine owns it even after the row it came from is gone.
QCoro::Task<void> ReleaseNotesScreenModel::runRemoveEntry(QString noteId) {
    if (refusedByBlock())
        co_return;
    QPointer<ReleaseNotesScreenModel> self(this);
    auto remove = m_container->get(scopeServiceProvider)->deleteNote(noteId);
    co_await remove;
    if (!self)
        co_return;
    auto again = reload(false);
    co_await again;
}

void ReleaseNotesScreenModel::draft() {
    launch(QStringLiteral("Drafting release notes"), [this] { return runDraft(); });
}

void ReleaseNotesScreenModel::exportMarkdown(QQuickItem *origin) {
    // The rectangle is worked out now, while the item is known to exist; the coroutine carries
    // only the numbers.
    const std::optional<QRectF> rect = shareOriginOf(origin);
    launch(QStringLiteral("Exporting release notes"), [this, rect] { return runExport(rect); });
}

void ReleaseNotesScreenModel::saveBody() {
    launch(QStringLiteral("Saving the release note"), [this] { return runSaveBody(); });
}

void ReleaseNotesScreenModel::saveEntry(const QString &noteId, const QString &text) {
    // The id and text are captured by copy, because the caller's references need not outlive this
    // call.
    launch(QStringLiteral("Saving a release note entry"), [this, noteId, text] { return runSaveEntry(noteId, text); });
}

void ReleaseNotesScreenModel::removeEntry(const QString &noteId) {
    launch(QStringLiteral("Removing a release note entry"), [this, noteId] { return runRemoveEntry(noteId); });
}

} // namespace tovrin
