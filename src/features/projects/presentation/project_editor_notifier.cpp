/*
 * Holds the state of the project form, namely name, colour, selected tags and tag chips, and hands
 * the result to the projects notifier. build() fills it once, as soon as the component is complete
 * and a notifier is set; from then on follow() reacts to each state change. m_tags is the current
 * selection and m_openedTags the baseline it is compared with on saving, so both must follow
 * catalog renames together. The form can be destroyed while a coroutine waits, so members are
 * touched after an await only through a checked QPointer.
 */
#include "project_editor_notifier.h"

#include "core/utils/app_logger.h"
#include "features/projects/domain/project_tag_usecases.h"
#include "features/projects/domain/project_usecases.h"

namespace tovrin {
namespace {

// The order must match the values that refreshChips puts in each row.
const QList<QByteArray> kChipRoles{"name", "label", "color", "selected"};

// Equal sizes plus every set member found in the list leave no room for duplicates or extra names:
// [a, a] against {a, b} fails on b.
bool sameMembers(const QStringList &a, const QSet<QString> &b) {
    return a.size() == b.size() && std::all_of(b.begin(), b.end(), [&](const QString &n) { return a.contains(n); });
}

// The names as the catalog now calls them: renamed entries take their new name, deleted ones go,
// names the catalog never had stay.
QStringList renamedByCatalog(const QStringList &names, const QHash<QString, QString> &previousIdByName,
                             const QHash<QString, QString> &nextNameById) {
    // With "ui" formerly id 7 and 7 now called "design", [ui, x] becomes [design, x]; if 7 is
    // gone, only [x] remains. The contains checks merge names that end up equal.
    QStringList rebuilt;
    for (const QString &name : names) {
        if (!previousIdByName.contains(name)) {
            if (!rebuilt.contains(name))
                rebuilt.append(name);
            continue;
        }
        const QString id = previousIdByName.value(name);
        if (nextNameById.contains(id) && !rebuilt.contains(nextNameById.value(id)))
            rebuilt.append(nextNameById.value(id));
    }
    return rebuilt;
}

} // namespace

const QList<QRgb> &ProjectEditorNotifier::colorChoiceValues() {
    // The values are 0xAARRGGBB with full alpha, so fromRgba yields opaque colours.
    static const QList<QRgb> choices{0xFF2563EB, 0xFF4D8DFF, 0xFF38BDF8, 0xFF06B6D4, 0xFF10B981, 0xFF22C55E,
                                     0xFF84CC16, 0xFFF59E0B, 0xFFEF4444, 0xFFEC4899, 0xFF8B5CF6, 0xFF64748B};
    return choices;
}

ProjectEditorNotifier::ProjectEditorNotifier(QObject *parent) : QObject(parent), m_chipModel(kChipRoles, "key") {}

// For creation from code: no componentComplete call is awaited, so the form counts as complete and
// is filled at once.
ProjectEditorNotifier::ProjectEditorNotifier(ProjectsNotifier *projects, const QString &projectId, QObject *parent)
    : QObject(parent), m_projects(projects), m_projectId(projectId), m_complete(true),
      m_chipModel(kChipRoles, "key") {
    build();
}

void ProjectEditorNotifier::componentComplete() {
    m_complete = true;
    build();
}

// Ignored once built, because the project has been loaded by then. This setter does not build,
// whereas setProjects does, so on an already complete component the id has to be set before the
// projects.
void ProjectEditorNotifier::setProjectId(const QString &id) {
    if (m_built || id == m_projectId)
        return;
    m_projectId = id;
    emit changed();
}

void ProjectEditorNotifier::setProjects(ProjectsNotifier *projects) {
    if (m_built || projects == m_projects)
        return;
    m_projects = projects;
    emit changed();
    build();
}

void ProjectEditorNotifier::build() {
    // componentComplete and setProjects can come in either order; the call that meets the last
    // condition does the work, and m_built keeps a later one from loading over the user's input.
    if (m_built || !m_complete || !m_projects)
        return;
    m_built = true;
    const ProjectsState &state = m_projects->state();
    // Kept as a copy, since follow() needs the earlier catalog to recognise a rename.
    m_lastSeen = state;
    // If the project is not found, m_opened stays empty, and submit answers an edit with
    // kProjectGone.
    if (!m_projectId.isEmpty())
        m_opened = state.byId(m_projectId);
    if (m_opened) {
        m_name = m_opened->name();
        m_color = m_opened->color();
        const QSet<QString> tags = state.tagsFor(m_projectId);
        m_tags = ProjectTagUsecases::sorted(tags);
        // Names that sorting drops (invalid ones) stay selected as stored.
        for (const QString &name : tags)
            if (!m_tags.contains(name))
                m_tags.append(name);
        m_openedTags = m_tags;
    }
    connect(m_projects, &ProjectsNotifier::stateChanged, this, &ProjectEditorNotifier::follow);
    refreshChips();
    emit changed();
}

void ProjectEditorNotifier::follow() {
    if (!m_projects)
        return;
    const ProjectsState &next = m_projects->state();
    // Taken before m_lastSeen is overwritten; otherwise both catalogs below would be the new one
    // and no rename could be seen.
    const std::optional<ProjectsState> previous = m_lastSeen;
    m_lastSeen = next;
    // An existing project whose tags the user has not touched simply adopts the stored tags. A new
    // project or a touched selection keeps the user's choice and only follows catalog changes.
    if (!m_projectId.isEmpty() && !m_tagsTouched) {
        const QSet<QString> wanted = next.tagsFor(m_projectId);
        // Comparing members first keeps the present order when nothing was added or removed.
        if (!sameMembers(m_tags, wanted)) {
            m_tags = ProjectTagUsecases::sorted(wanted);
            for (const QString &name : wanted)
                if (!m_tags.contains(name))
                    m_tags.append(name);
        }
        // Untouched, the chips show the stored tags: the user's changes start from these.
        m_openedTags = m_tags;
    } else if (previous && !m_tags.isEmpty()) {
        // A rename cannot be seen from names alone, so the id links the two snapshots: the old one
        // maps name to id, the new one id to name.
        QHash<QString, QString> previousIdByName;
        for (const ProjectTag &tag : previous->tagCatalog)
            previousIdByName.insert(tag.name(), tag.id());
        QHash<QString, QString> nextNameById;
        for (const ProjectTag &tag : next.tagCatalog)
            nextNameById.insert(tag.id(), tag.name());
        const QStringList rebuilt = renamedByCatalog(m_tags, previousIdByName, nextNameById);
        // A rename in the catalog is not a change the user made.
        m_openedTags = renamedByCatalog(m_openedTags, previousIdByName, nextNameById);
        if (rebuilt.size() != m_tags.size() || !sameMembers(m_tags, QSet<QString>(rebuilt.begin(), rebuilt.end())))
            m_tags = rebuilt;
    }
    refreshChips();
    emit changed();
}

void ProjectEditorNotifier::refreshChips() {
    QStringList names = m_lastSeen ? m_lastSeen->availableTags() : QStringList();
    // Adds selected names that the catalog does not offer, so they can still be deselected.
    // Invalid ones are dropped by sanitize and get no chip, yet they stay in m_tags.
    for (const QString &name : ProjectTagUsecases::sanitize(m_tags))
        if (!names.contains(name))
            names.append(name);
    QList<KeyedListModel::Row> rows;
    for (const QString &name : names)
        rows.append({name,
                     {name, ProjectTagUsecases::label(name), QColor::fromRgba(ProjectTagUsecases::colorValue(name)),
                      m_tags.contains(name)}});
    m_chipModel.setRows(rows);
}

QString ProjectEditorNotifier::title() const {
    return editing() ? QStringLiteral("Edit project") : QStringLiteral("New project");
}

QString ProjectEditorNotifier::subtitle() const {
    if (!editing())
        return QStringLiteral("Its key is taken from the name.");
    return m_opened ? m_opened->key() : QString();
}

QString ProjectEditorNotifier::keyPreview() const {
    if (editing()) {
        const QString key = m_opened ? m_opened->key() : QString();
        return QStringLiteral("Tasks stay keyed ") + key + QStringLiteral("-1, ") + key + QStringLiteral("-2 …");
    }
    // The preview ignores keys in use: the stored key may end in a number.
    const QString key = ProjectUsecases::deriveKey(m_name);
    // With an empty name the derived key is PRJ, so the preview reads "PRJ-1, PRJ-2 …".
    return QStringLiteral("Tasks will be keyed ") + key + QStringLiteral("-1, ") + key + QStringLiteral("-2 …");
}

QVariantList ProjectEditorNotifier::colorChoices() const {
    QVariantList out;
    for (QRgb value : colorChoiceValues())
        out.append(QColor::fromRgba(value));
    return out;
}

void ProjectEditorNotifier::setName(const QString &name) {
    if (name == m_name)
        return;
    m_name = name;
    emit changed();
}

void ProjectEditorNotifier::selectColor(const QColor &color) {
    if (color == m_color)
        return;
    m_color = color;
    emit changed();
}

void ProjectEditorNotifier::toggleTag(const QString &name) {
    // removeOne returns false when the name was not selected, which makes this the switch between
    // removing and adding.
    if (!m_tags.removeOne(name))
        m_tags.append(name);
    // Stays set even if the user toggles the tag back, so later stored tags no longer replace the
    // selection.
    m_tagsTouched = true;
    refreshChips();
    emit changed();
}

QCoro::Task<std::optional<QString>> ProjectEditorNotifier::addTag(QString text) {
    if (std::optional<QString> refusal = ProjectTagUsecases::validate(text))
        co_return refusal;
    const QString name = ProjectTagUsecases::normalize(text);
    // Taken before the await, because afterwards `this` may be gone and could not be asked.
    QPointer<ProjectEditorNotifier> self(this);
    if (m_projects)
        co_await m_projects->createTag(name);
    if (!self)
        co_return std::nullopt;
    // The new tag is a user change like a toggle; without the flag the next follow() would reset
    // the selection to the stored tags.
    m_tagsTouched = true;
    if (!m_tags.contains(name))
        m_tags.append(name);
    refreshChips();
    emit changed();
    co_return std::nullopt;
}

void ProjectEditorNotifier::addTag(const QString &text, const QJSValue &done) {
    // The lambda captures nothing and receives everything as parameters: those are copied into the
    // coroutine, while captures would die with the temporary lambda at the first suspension.
    [](QPointer<ProjectEditorNotifier> self, QString text, QJSValue done) -> QCoro::Task<> {
        QString refusal;
        try {
            // Nobody awaits this task, so exceptions are turned into a message here. The callback
            // gets an empty string on success.
            refusal = (co_await self->addTag(text)).value_or(QString());
        } catch (...) {
            AppLogger::warn(QStringLiteral("A project tag could not be added"));
            refusal = ProjectsNotifier::kChangeFailed;
        }
        if (self && done.isCallable())
            done.call({QJSValue(refusal)});
    }(this, text, done);
}

QString ProjectEditorNotifier::validateName(const QString &text) const {
    return ProjectUsecases::validateName(text).value_or(QString());
}

QCoro::Task<std::optional<QString>> ProjectEditorNotifier::submit(QString name, QString description) {
    if (std::optional<QString> refusal = ProjectUsecases::validateName(name))
        co_return refusal;
    // m_saving turns away a second submit while the first is waiting, which would otherwise create
    // the project twice.
    if (!m_projects || m_saving)
        co_return ProjectsNotifier::kChangeFailed;
    QPointer<ProjectEditorNotifier> self(this);
    // A local copy, because m_projects cannot be read after the await if the editor is gone. The
    // notifier itself may vanish too, hence the check before errorText().
    QPointer<ProjectsNotifier> projects = m_projects;
    m_saving = true;
    emit changed();
    std::optional<QString> failure;
    if (!editing()) {
        const bool created = co_await projects->createProject(m_color, description, name, m_tags);
        if (!created)
            failure = projects ? projects->errorText() : ProjectsNotifier::kCreateFailed;
    } else if (!m_opened) {
        failure = ProjectsNotifier::kProjectGone;
    } else {
        try {
            // Passes the baseline along with the selection, so that a tag change can be told from
            // a tag that was there from the start.
            co_await projects->editProject(m_color, description, name, *m_opened, m_openedTags, m_tags);
        } catch (const ProjectStateError &e) {
            failure = e.message();
        } catch (const std::exception &e) {
            AppLogger::warn(QStringLiteral("A project could not be saved: ") + QString::fromUtf8(e.what()));
            failure = ProjectsNotifier::kChangeFailed;
        }
    }
    // The flag is reset after success and failure alike, or the form could never be submitted
    // again. The result is returned even when the editor is gone.
    if (self) {
        m_saving = false;
        emit changed();
    }
    co_return failure;
}

void ProjectEditorNotifier::submit(const QString &name, const QString &description, const QJSValue &done) {
    // Same shape as the callback form of addTag: parameters instead of captures, and an empty
    // string for success. The callback is skipped when the editor no longer exists.
    [](QPointer<ProjectEditorNotifier> self, QString name, QString description, QJSValue done) -> QCoro::Task<> {
        QString failure;
        try {
            failure = (co_await self->submit(name, description)).value_or(QString());
        } catch (...) {
            failure = ProjectsNotifier::kChangeFailed;
        }
        if (self && done.isCallable())
            done.call({QJSValue(failure)});
    }(this, name, description, done);
}

} // namespace tovrin
