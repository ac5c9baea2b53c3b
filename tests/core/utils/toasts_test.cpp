#include "core/utils/toasts.h"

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
    ASSERT_TRUE(shown.wait(3000));
    EXPECT_FALSE(toasts.shown());
    EXPECT_EQ(toasts.message(), QStringLiteral("second")); // kept for the fade-out
}
