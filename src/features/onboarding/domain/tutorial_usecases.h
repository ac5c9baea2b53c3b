#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

// One stop of the user guide: what an area is for, where it is, what to do there.
struct TutorialStep {
    QString id;
    QString title;
    QString body;
    QString where;
    QStringList tips;
    std::optional<QString> note;
};

struct TutorialUsecases {
    static constexpr int kStepCount = 8;

    // The eight steps, in tour order.
    static const QList<TutorialStep> &steps();
    // `index` clamped to the steps' range.
    static int boundedIndex(int index);
    // "Step n of 8" for the bounded index.
    static QString progressLabel(int index);
};

} // namespace tovrin
