/*
 * Holds the fixed text of the introduction pages and picks the button label that goes with a page
 * index. The labels depend on kLastPage, not on the list itself, so the number of entries and
 * kPageCount have to change together.
 */
#include "features/onboarding/domain/onboarding_usecases.h"

namespace tovrin {

const QList<OnboardingPageContent> &OnboardingUsecases::pages() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and repeated calls copy nothing. The list order is the page order, and the reminders
    // page has to stay last because its button asks for them.
    static const QList<OnboardingPageContent> all{
        {QStringLiteral("track_changes"), QStringLiteral("Finish what you start"),
         QStringLiteral("Tovrin is built for the developer with multiple projects open and nothing shipped. Work in "
                        "progress is capped: projects past the cap are parked on purpose, keeping everything, and "
                        "stop competing for your attention.")},
        {QStringLiteral("insights"), QStringLiteral("Plans, checked against evidence"),
         QString::fromUtf8("Block out time against a project, then see it beside what actually happened. Connect a "
                           "repository and a commit naming a task closes it \u2014 so the record of what you did "
                           "writes itself.")},
        {QStringLiteral("rocket_launch"), QStringLiteral("Aim at a release"),
         QStringLiteral("Scopes, phases and versions give tasks somewhere to be pulled toward. A project is not done "
                        "because the list is empty; it is done when a version ships, with notes drafted from the "
                        "commits that closed the work.")},
        {QStringLiteral("notifications_active"), QStringLiteral("Reminders, if you want them"),
         QString::fromUtf8("Tovrin can tell you when planned time is about to start and when a task is due. "
                           "Everything is scheduled on this device \u2014 nothing is sent anywhere. You can skip this "
                           "and turn it on later in Settings.")},
    };
    return all;
}

QString OnboardingUsecases::actionLabel(int page) {
    // With kLastPage at 3, pages 0 to 2 give "Next"; 3 and above give "Allow reminders".
    return page < kLastPage ? QStringLiteral("Next") : QStringLiteral("Allow reminders");
}

} // namespace tovrin
