#include "core/utils/toasts.h"
#include "support/patience.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace tovrin;

TEST(Toasts, KindsHaveTheirIconAccentAndDuration) {
    struct Case {
        const char *kind;
        void (Toasts::*show)(const QString &);
        QString icon;
        QRgb accent;
        int seconds;
    };
    const Case cases[] = {
        {"success", &Toasts::showSuccessToast, QStringLiteral("check_circle"), 0xFF34D399, 2},
        {"info", &Toasts::showInfoToast, QStringLiteral("info"), 0xFF2563EB, 2},
        {"error", &Toasts::showErrorToast, QStringLiteral("error_outline"), 0xFFF43F5E, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        Toasts toasts{nullptr};
        (toasts.*c.show)(QStringLiteral("Saved"));
        EXPECT_TRUE(toasts.shown());
        EXPECT_EQ(toasts.icon(), c.icon);
        EXPECT_EQ(toasts.accent().rgba(), c.accent);
        EXPECT_EQ(toasts.seconds(), c.seconds);
        EXPECT_EQ(toasts.message(), QStringLiteral("Saved"));
    }
}

TEST(Toasts, ShowToastDefaultsToTheInfoAccentForTwoSeconds) {
    Toasts toasts{nullptr};
    toasts.showToast(QStringLiteral("sync"), QStringLiteral("Synced"));
    EXPECT_EQ(toasts.accent().rgba(), 0xFF2563EBu);
    EXPECT_EQ(toasts.seconds(), 2);
}

TEST(Toasts, ANewToastReplacesTheOneShownAndClosesByItself) {
    Toasts toasts{nullptr};
    QSignalSpy shown(&toasts, &Toasts::shownChanged);
    toasts.showToast(QStringLiteral("info"), QStringLiteral("first"), QColor(Qt::red), 1);
    const int firstSerial = toasts.serial();
    toasts.showToast(QStringLiteral("info"), QStringLiteral("second"), QColor(Qt::red), 1);
    EXPECT_EQ(toasts.message(), QStringLiteral("second"));
    EXPECT_GT(toasts.serial(), firstSerial);
    EXPECT_EQ(shown.count(), 1); // stayed shown while replaced

    // The replacing toast's own timer closes it.
    ASSERT_TRUE(shown.wait(tovrin::test::kHangLimitMs));
    EXPECT_FALSE(toasts.shown());
    EXPECT_EQ(toasts.message(), QStringLiteral("second")); // kept for the fade-out
}

// Whole toasts name a place (where a project that left was kept): one that comes while another is
// shown waits its turn, so every place is read; the short toasts around them still replace at once.
TEST(Toasts, AWholeToastWaitsForTheWholeOneShownAndEachIsShownInTurn) {
    Toasts toasts{nullptr};
    QSignalSpy shown(&toasts, &Toasts::shownChanged);
    toasts.showWholeInfoToast(QStringLiteral("kept in /home/ada/Documents/Tovrin/a.zip"));
    // Closes by itself after one second once it is shown.
    toasts.showToast(Toasts::kInfoIcon, QStringLiteral("kept in /home/ada/Documents/Tovrin/b.zip"),
                     QColor::fromRgba(Toasts::kDefaultAccent), 1, true);
    toasts.showWholeInfoToast(QStringLiteral("kept in /home/ada/Documents/Tovrin/c.zip"));
    EXPECT_EQ(toasts.message(), QStringLiteral("kept in /home/ada/Documents/Tovrin/a.zip"));

    struct Step {
        const char *closedBy;
        QString next;
        int seconds;
    } steps[] = {
        {"its close button", QStringLiteral("kept in /home/ada/Documents/Tovrin/b.zip"), 1},
        {"its time running out", QStringLiteral("kept in /home/ada/Documents/Tovrin/c.zip"), Toasts::kWholeSeconds},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.closedBy);
        const int serial = toasts.serial();
        if (QByteArray(step.closedBy) == "its close button") {
            toasts.dismiss();
        } else {
            QSignalSpy changed(&toasts, &Toasts::toastChanged);
            ASSERT_TRUE(changed.wait(tovrin::test::kHangLimitMs));
        }
        EXPECT_TRUE(toasts.shown());
        EXPECT_EQ(toasts.message(), step.next);
        EXPECT_GT(toasts.serial(), serial) << "drawn as a new toast";
        EXPECT_TRUE(toasts.whole());
        EXPECT_EQ(toasts.seconds(), step.seconds);
    }
    EXPECT_EQ(shown.count(), 1) << "shown throughout";

    // A short toast (a refusal in the same sync, say) still replaces a whole one at once; the
    // whole one comes back after it, and a whole one that comes meanwhile follows.
    toasts.showErrorToast(QStringLiteral("The account did not accept 5 changes"));
    EXPECT_EQ(toasts.message(), QStringLiteral("The account did not accept 5 changes"));
    toasts.showWholeInfoToast(QStringLiteral("kept in /home/ada/Documents/Tovrin/e.zip"));
    toasts.showSuccessToast(QStringLiteral("Saved"));
    EXPECT_EQ(toasts.message(), QStringLiteral("Saved"));
    for (const QString &next : {QStringLiteral("kept in /home/ada/Documents/Tovrin/c.zip"), QStringLiteral("kept in /home/ada/Documents/Tovrin/e.zip")}) {
        toasts.dismiss();
        EXPECT_TRUE(toasts.shown());
        EXPECT_EQ(toasts.message(), next);
        EXPECT_TRUE(toasts.whole());
    }
    toasts.dismiss();
    EXPECT_FALSE(toasts.shown());

    // With nothing shown, a whole toast comes at once.
    toasts.showWholeInfoToast(QStringLiteral("kept in /home/ada/Documents/Tovrin/d.zip"));
    EXPECT_TRUE(toasts.shown());
    EXPECT_EQ(toasts.message(), QStringLiteral("kept in /home/ada/Documents/Tovrin/d.zip"));
}
