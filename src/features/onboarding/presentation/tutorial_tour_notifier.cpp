/*
 * Holds one run through the user guide and exposes its steps to QML as a list model. The step
 * texts come from TutorialUsecases; the model adds a row number, an icon and a skipped flag.
 * Navigation and skipping build a changed copy of the state and hand it to setState(), which
 * passes the skipped ids to the model before it announces the change.
 */
#include "features/onboarding/presentation/tutorial_tour_notifier.h"

namespace tovrin {
namespace {

QString iconOf(const QString &stepId) {
    // Static, so the table is built on the first call and then reused. An id without an entry gets
    // the help icon instead of an empty name.
    static const QHash<QString, QString> icons{
        {QStringLiteral("dashboard"), QStringLiteral("dashboard")},
        {QStringLiteral("projects"), QStringLiteral("folder")},
        {QStringLiteral("tasks"), QStringLiteral("task_alt")},
        {QStringLiteral("roadmap"), QStringLiteral("flag")},
        {QStringLiteral("planner"), QStringLiteral("event")},
        {QStringLiteral("focus"), QStringLiteral("timer")},
        {QStringLiteral("repositories"), QStringLiteral("commit")},
        {QStringLiteral("account"), QStringLiteral("cloud_sync")},
    };
    return icons.value(stepId, QStringLiteral("help_outline"));
}

} // namespace

TutorialStepModel::TutorialStepModel(QObject *parent) : QAbstractListModel(parent) {}

int TutorialStepModel::rowCount(const QModelIndex &parent) const {
    // A valid parent means a view asks for the children of a step, and a flat list has none.
    return parent.isValid() ? 0 : int(TutorialUsecases::steps().size());
}

QVariant TutorialStepModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TutorialStep &step = TutorialUsecases::steps().at(index.row());
    switch (role) {
    case StepIdRole: return step.id;
    // Rows count from 0 and the shown numbers from 1, so row 0 is step 1.
    case NumberRole: return index.row() + 1;
    case Qt::DisplayRole:
    case TitleRole: return step.title;
    case BodyRole: return step.body;
    case WhereRole: return step.where;
    case TipsRole: return step.tips;
    // A step without a note yields an empty string, so QML gets a string in either case.
    case NoteRole: return step.note.value_or(QString());
    case IconRole: return iconOf(step.id);
    case SkippedRole: return m_skipped.contains(step.id);
    }
    return {};
}

QHash<int, QByteArray> TutorialStepModel::roleNames() const {
    return {{StepIdRole, "stepId"}, {NumberRole, "number"}, {TitleRole, "title"}, {BodyRole, "body"},
            {WhereRole, "where"},   {TipsRole, "tips"},     {NoteRole, "note"},   {IconRole, "icon"},
            {SkippedRole, "skipped"}};
}

void TutorialStepModel::setSkipped(const QSet<QString> &skipped) {
    const QSet<QString> before = m_skipped;
    // The new set is stored before any signal, because a view reads data() again while handling
    // dataChanged.
    m_skipped = skipped;
    const QList<TutorialStep> &all = TutorialUsecases::steps();
    for (int row = 0; row < all.size(); ++row) {
        // Only rows whose flag flips are announced. Going from {projects} to {projects, tasks}
        // refreshes the tasks row alone.
        if (before.contains(all[row].id) != skipped.contains(all[row].id))
            emit dataChanged(index(row), index(row), {SkippedRole});
    }
}

TutorialTourNotifier::TutorialTourNotifier(QObject *parent) : QObject(parent) {}

void TutorialTourNotifier::goTo(int index) {
    TutorialTourState next = m_state;
    next.page = TutorialUsecases::boundedIndex(index);
    setState(std::move(next));
}

void TutorialTourNotifier::skipCurrent() {
    TutorialTourState next = m_state;
    // The page stays where it is. Skipping the same step twice leaves the set equal, so setState()
    // then does nothing.
    next.skippedStepIds.insert(TutorialUsecases::steps().at(m_state.page).id);
    setState(std::move(next));
}

void TutorialTourNotifier::setState(TutorialTourState state) {
    if (state.page == m_state.page && state.skippedStepIds == m_state.skippedStepIds)
        return;
    m_state = std::move(state);
    // Runs before stateChanged, so a listener finds the page and the model's flags in agreement.
    // It reads m_state because the parameter has been moved from.
    m_steps.setSkipped(m_state.skippedStepIds);
    emit stateChanged();
}

} // namespace tovrin
