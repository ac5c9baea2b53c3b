#pragma once

#include <QList>
#include <QString>

namespace tovrin {

// One page of the first-run introduction.
struct OnboardingPageContent {
    QString icon;
    QString title;
    QString body;
};

struct OnboardingUsecases {
    static constexpr int kPageCount = 4;
    static constexpr int kLastPage = kPageCount - 1;

    static const QList<OnboardingPageContent> &pages();
    // "Next" before the last page, "Allow reminders" on it.
    static QString actionLabel(int page);
};

} // namespace tovrin
