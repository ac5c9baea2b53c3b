#pragma once

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include "support/patience.h"

#include <functional>
#include <memory>

namespace tovrin::test {

// Loads real QML offscreen and drives it as a user would: find by objectName, click, type,
// wait for a condition. When the running gtest test has failed by the time the harness is
// destroyed, it saves a screenshot under $TOVRIN_TEST_ARTIFACTS (default: <build>/test-artifacts).
class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();
    QmlHarness(const QmlHarness &) = delete;
    QmlHarness &operator=(const QmlHarness &) = delete;

    QQmlEngine &engine() { return *m_engine; }

    // Loads a component from a URL (qrc:/Tovrin/…), or from inline QML text. A root Window is
    // used as it is; a root Item is placed in a window of the given size. Returns the root object
    // or nullptr (errors go to the gtest failure log).
    QObject *load(const QUrl &url, const QVariantMap &initialProperties = {}, QSize size = {800, 600});
    QObject *loadInline(const QByteArray &qml, const QVariantMap &initialProperties = {}, QSize size = {800, 600});

    QQuickWindow *window() const { return m_window; }
    // A QML singleton of a module, e.g. singleton("Tovrin.Core", "Theme").
    QObject *singleton(const QString &module, const QString &name);
    // Sets Theme.dark (and lets its colour animation finish).
    void setDarkTheme(bool dark);
    QObject *root() const { return m_root; }

    // Depth-first search through visual children, Loader items, popups and plain QObject children.
    QQuickItem *find(const QString &objectName) const;
    QObject *findObject(const QString &objectName) const;

    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton);
    bool click(const QString &objectName, Qt::MouseButton button = Qt::LeftButton);
    void typeText(const QString &text);
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    // Spins the event loop until `condition` holds or the time runs out (by default only a hang).
    bool waitFor(const std::function<bool()> &condition, int timeoutMs = kHangLimitMs);
    bool waitForItem(const QString &objectName, int timeoutMs = kHangLimitMs);
    // Waits until the named item is in a sheet that has finished opening (its slide or fade has
    // ended), so that a click lands where the item stays.
    bool waitForOpenSheet(const QString &objectName, int timeoutMs = kHangLimitMs);
    // Waits until the window has drawn a frame after now: what was laid out by then is placed.
    bool waitForFrame(int timeoutMs = kHangLimitMs);
    // Waits until the screen has come up: every popup shown has finished opening (or closing),
    // no page is in a transition, nothing shows a loading state, and a frame has placed it all.
    bool waitForScreen(int timeoutMs = kHangLimitMs);
    // Lets a few frames render, and then waits for the screen to come up, so that screenshots
    // show the settled state.
    void settle(int ms = 50);
    // Lets frames render for a fixed time only: for a shot of a screen that keeps loading.
    void pause(int ms) { QTest::qWait(ms); }

    QImage grab();
    // Saves a screenshot as <artifacts>/<name>.png and returns its path.
    QString saveScreenshot(const QString &name);

private:
    QObject *finish(QQmlComponent &component, const QVariantMap &initialProperties, QSize size);

    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::unique_ptr<QQuickWindow> m_ownedWindow;
    QPointer<QObject> m_root;
};

QString testArtifactsDir();

} // namespace tovrin::test
