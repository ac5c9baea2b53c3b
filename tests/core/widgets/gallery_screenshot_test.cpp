#include "support/qml_harness.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using tovrin::test::QmlHarness;

namespace {

QUrl galleryUrl() {
    return QUrl::fromLocalFile(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/KitGallery.qml"));
}

// Renders the whole gallery at each width class, light and dark, and saves the images for a look.
TEST(KitGallery, ScreenshotsAtEachWidthInLightAndDark) {
    struct Width {
        const char *name;
        int width;
    };
    for (const Width w : {Width{"compact", 420}, Width{"medium", 900}, Width{"expanded", 1400}}) {
        for (bool dark : {false, true}) {
            QmlHarness h;
            auto *root = qobject_cast<QQuickItem *>(h.load(galleryUrl(), {}, {w.width, 2400}));
            ASSERT_TRUE(root);
            root->setProperty("dark", dark);
            h.settle(400);
            const int height = int(root->implicitHeight());
            ASSERT_GT(height, 400);
            h.window()->resize(w.width, height);
            root->setHeight(height);
            h.settle(400);
            const QString name = QStringLiteral("kit-gallery-%1-%2").arg(QLatin1String(w.name), dark ? "dark" : "light");
            const QString path = h.saveScreenshot(name);
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
}

} // namespace
