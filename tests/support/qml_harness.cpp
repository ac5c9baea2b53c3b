#include "support/qml_harness.h"

#include "core/theme/app_fonts.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>
#include <QKeyEvent>
#include <QSet>

#include <algorithm>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

// Most items are both visual and QObject children of their parent: each object is visited once,
// or a deep page costs a walk that doubles with every level.
QObject *findIn(QObject *object, const QString &name, QSet<const QObject *> &seen) {
    if (!object || seen.contains(object))
        return nullptr;
    seen.insert(object);
    if (object->objectName() == name)
        return object;
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            if (QObject *hit = findIn(child, name, seen))
                return hit;
    }
    for (QObject *child : object->children())
        if (QObject *hit = findIn(child, name, seen))
            return hit;
    return nullptr;
}

// Whether anything shown under `item` is still on its way: a popup opening or closing, a page
// transition, a load state that has not yet turned into content or a failure.
bool comingUp(QQuickItem *item) {
    if (!item->isVisible())
        return false;
    if (item->inherits("QQuickPopupItem") && item->parent() && !item->parent()->property("opened").toBool())
        return true;
    if (item->inherits("QQuickStackView") && item->property("busy").toBool())
        return true;
    if (QByteArray(item->metaObject()->className()).startsWith("VaskLoadState") && !item->property("failed").toBool())
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), comingUp);
}

} // namespace

QString testArtifactsDir() {
    QString dir = qEnvironmentVariable("TOVRIN_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QStringLiteral(TOVRIN_TEST_ARTIFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

QmlHarness::QmlHarness() : m_engine(std::make_unique<QQmlEngine>()) {
    // The bundled fonts, as the program loads them at start, so screens draw as they will.
    tovrin::registerAppFonts();
    m_engine->addImportPath(QStringLiteral("qrc:/"));
}

QmlHarness::~QmlHarness() {
    if (::testing::Test::HasFailure() && m_window) {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString name = info ? QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') +
                                  QString::fromLatin1(info->name())
                            : QStringLiteral("failure");
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        const QString path = saveScreenshot(name);
        std::fprintf(stderr, "screenshot of the failing screen: %s\n", qPrintable(path));
    }
    delete m_root.data();
    m_ownedWindow.reset();
}

QObject *QmlHarness::load(const QUrl &url, const QVariantMap &initialProperties, QSize size) {
    QQmlComponent component(m_engine.get(), url);
    return finish(component, initialProperties, size);
}

QObject *QmlHarness::loadInline(const QByteArray &qml, const QVariantMap &initialProperties, QSize size) {
    QQmlComponent component(m_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/tests/Inline.qml")));
    return finish(component, initialProperties, size);
}

QObject *QmlHarness::finish(QQmlComponent &component, const QVariantMap &initialProperties, QSize size) {
    if (component.isError()) {
        ADD_FAILURE() << "QML did not load: " << component.errorString().toStdString();
        return nullptr;
    }
    // A new screen replaces the one shown before: a screen left alive would keep its state
    // holders (and their timers) running into later tests.
    delete m_root.data();
    m_ownedWindow.reset();
    QObject *object = component.createWithInitialProperties(initialProperties);
    if (!object) {
        ADD_FAILURE() << "QML did not create: " << component.errorString().toStdString();
        return nullptr;
    }
    m_root = object;
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        m_window = window;
        if (!window->isVisible())
            window->show();
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        m_ownedWindow = std::make_unique<QQuickWindow>();
        m_ownedWindow->resize(size);
        m_window = m_ownedWindow.get();
        item->setParentItem(m_window->contentItem());
        item->setSize(QSizeF(size));
        m_window->show();
    }
    if (m_window) {
        m_window->requestActivate();
        if (!QTest::qWaitForWindowExposed(m_window))
            ADD_FAILURE() << "window was never exposed";
    }
    return object;
}

QObject *QmlHarness::findObject(const QString &objectName) const {
    if (!m_root)
        return nullptr;
    QSet<const QObject *> seen;
    if (QObject *hit = findIn(m_root, objectName, seen))
        return hit;
    if (m_window && m_window != m_root) {
        if (QObject *hit = findIn(m_window->contentItem(), objectName, seen))
            return hit;
    }
    return m_window ? findIn(m_window, objectName, seen) : nullptr;
}

QObject *QmlHarness::singleton(const QString &module, const QString &name) {
    QQmlComponent component(m_engine.get());
    component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject { readonly property QtObject value: %2 }")
                          .arg(module, name)
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/tests/SingletonLookup.qml")));
    std::unique_ptr<QObject> lookup(component.create());
    if (!lookup) {
        ADD_FAILURE() << "no singleton " << name.toStdString() << ": " << component.errorString().toStdString();
        return nullptr;
    }
    return lookup->property("value").value<QObject *>();
}

void QmlHarness::setDarkTheme(bool dark) {
    if (QObject *theme = singleton(QStringLiteral("Tovrin.Core"), QStringLiteral("Theme"))) {
        theme->setProperty("dark", dark);
        waitFor([theme, dark] { return theme->property("darkness").toDouble() == (dark ? 1.0 : 0.0); }, 2000);
        // A screen loaded on its own has no page behind it: show it on the theme's surface, as
        // the app's routed page does, so dark screenshots are not light text on white.
        const QColor surface = theme->property("surface").value<QColor>();
        if (m_ownedWindow && surface.isValid())
            m_ownedWindow->setColor(surface);
    }
}

QQuickItem *QmlHarness::find(const QString &objectName) const {
    return qobject_cast<QQuickItem *>(findObject(objectName));
}

void QmlHarness::click(QQuickItem *item, Qt::MouseButton button) {
    if (!item || !m_window) {
        ADD_FAILURE() << "nothing to click";
        return;
    }
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, button, Qt::NoModifier, centre.toPoint());
}

bool QmlHarness::click(const QString &objectName, Qt::MouseButton button) {
    QQuickItem *item = find(objectName);
    if (!item) {
        ADD_FAILURE() << "no item named " << objectName.toStdString();
        return false;
    }
    click(item, button);
    return true;
}

void QmlHarness::typeText(const QString &text) {
    if (!m_window)
        return;
    // One press and release per character, carrying the character as text, so any script types.
    for (const QChar ch : text) {
        const int key = ch.isLetterOrNumber() && ch.unicode() < 128 ? ch.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(m_window, &press);
        QCoreApplication::sendEvent(m_window, &release);
    }
}

void QmlHarness::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    if (m_window)
        QTest::keyClick(m_window, key, modifiers);
}

bool QmlHarness::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

bool QmlHarness::waitForItem(const QString &objectName, int timeoutMs) {
    return waitFor([&] { return find(objectName) != nullptr; }, timeoutMs);
}

bool QmlHarness::waitForOpenSheet(const QString &objectName, int timeoutMs) {
    return waitFor([&] {
        for (QQuickItem *at = find(objectName); at; at = at->parentItem()) {
            // A sheet's content names the popup that holds it.
            if (auto *host = at->property("vaskSheetHost").value<QObject *>())
                return host->property("opened").toBool();
        }
        return false;
    }, timeoutMs);
}

bool QmlHarness::waitForFrame(int timeoutMs) {
    if (!m_window)
        return false;
    bool drawn = false;
    const QMetaObject::Connection connection =
        QObject::connect(m_window, &QQuickWindow::frameSwapped, m_window, [&drawn] { drawn = true; });
    m_window->update();
    const bool ok = waitFor([&] { return drawn; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

bool QmlHarness::waitForScreen(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // Positioners and layouts place their items when a frame is drawn: still after one more.
    do {
        if (m_window && !comingUp(m_window->contentItem()) && waitForFrame(int(deadline.remainingTime())) &&
            !comingUp(m_window->contentItem()))
            return true;
        QTest::qWait(10);
    } while (!deadline.hasExpired());
    return false;
}

void QmlHarness::settle(int ms) {
    QTest::qWait(ms);
    // A loaded machine draws late: a fixed time alone can end with a sheet half open or a page
    // still loading.
    if (!waitForScreen())
        std::fprintf(stderr, "settle: the screen never came up\n");
}

QImage QmlHarness::grab() { return m_window ? m_window->grabWindow() : QImage(); }

QString QmlHarness::saveScreenshot(const QString &name) {
    const QString path = testArtifactsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    grab().save(path);
    return path;
}

} // namespace tovrin::test
