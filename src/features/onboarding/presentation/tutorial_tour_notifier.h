#pragma once

#include "features/onboarding/domain/tutorial_usecases.h"

#include <QAbstractListModel>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

struct TutorialTourState {
    int page = 0;
    QSet<QString> skippedStepIds;
};

// The guide's steps for QML, keyed by step id; only the skipped flag ever changes.
class TutorialStepModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read from TutorialTourNotifier.steps")
public:
    enum Role { StepIdRole = Qt::UserRole + 1, NumberRole, TitleRole, BodyRole, WhereRole, TipsRole, NoteRole, IconRole, SkippedRole };

    explicit TutorialStepModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSkipped(const QSet<QString> &skipped);

private:
    QSet<QString> m_skipped;
};

// One opening of the user guide: the shown step and the steps skipped so far. Each sheet makes
// its own, so every opening starts at step 1 with nothing skipped; nothing is stored.
class TutorialTourNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int page READ page NOTIFY stateChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString progressLabel READ progressLabel NOTIFY stateChanged)
    Q_PROPERTY(tovrin::TutorialStepModel *steps READ steps CONSTANT)
public:
    explicit TutorialTourNotifier(QObject *parent = nullptr);

    const TutorialTourState &state() const { return m_state; }
    int page() const { return m_state.page; }
    int stepCount() const { return TutorialUsecases::kStepCount; }
    QString progressLabel() const { return TutorialUsecases::progressLabel(m_state.page); }
    TutorialStepModel *steps() { return &m_steps; }

    Q_INVOKABLE void goTo(int index);
    // Marks the shown step as skipped.
    Q_INVOKABLE void skipCurrent();

signals:
    void stateChanged();

private:
    void setState(TutorialTourState state);

    TutorialTourState m_state;
    TutorialStepModel m_steps;
};

} // namespace tovrin
