// Makes every QML component of the program once, on the application's container with fakes,
// so that a run-time module missing from the machine (or any other load error) fails here
// instead of in a user's session. The components are found in the modules' resources: a new
// file is covered without a change here.
#include "app_fixture.h"
#include "core/platform/file_chooser_probe.h"
#include "support/qml_errors.h"

#include <QDirIterator>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tovrin;
using namespace tovrin::test;

namespace {

// Every .qml file of the program's QML modules, as qrc: URLs.
QList<QUrl> programComponents() {
    QList<QUrl> urls;
    QDirIterator it(QStringLiteral(":/Tovrin"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        urls.append(QUrl(QStringLiteral("qrc") + it.next()));
    std::sort(urls.begin(), urls.end());
    return urls;
}

QByteArray sourceOf(const QUrl &url) {
    QFile file(QLatin1Char(':') + url.path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Qt messages that say something could not be loaded, as opposed to the binding errors
// that stand-in values cause.
const QRegularExpression kLoadFailure(QStringLiteral(
    "is not installed|is not a type|plugin cannot be loaded|Failed to load|cannot load|not found|is unavailable"));

// Qt's messages while it lives; the QML errors among them fail the test as anywhere else.
struct QtMessages {
    QStringList loadFailures() const { return tap.lines().filter(kLoadFailure); }
    QtMessageTap tap;
};

// Makes `component` under `parent`. A component with required properties is made again with a
// stand-in for each (a null object or an empty value), as only completing it names them.
QObject *make(QQmlComponent &component, QQuickItem *parent, QString &errors, const QVariantMap &standIns = {}) {
    QObject *object = component.beginCreate(component.engine()->rootContext());
    if (!object) {
        errors = component.errorString();
        return nullptr;
    }
    if (auto *item = qobject_cast<QQuickItem *>(object))
        item->setParentItem(parent);
    else
        object->setParent(parent);
    component.setInitialProperties(object, standIns);
    component.completeCreate();
    if (!component.isError())
        return object;
    static const QRegularExpression required(QStringLiteral("^Required property (\\w+) was not initialized"));
    QVariantMap missing;
    for (const QQmlError &error : component.errors()) {
        const QRegularExpressionMatch m = required.match(error.description());
        if (!m.hasMatch() || !standIns.isEmpty()) {
            errors = component.errorString();
            delete object;
            return nullptr;
        }
        const QMetaObject *meta = object->metaObject();
        missing.insert(m.captured(1), QVariant(meta->property(meta->indexOfProperty(m.captured(1).toUtf8())).metaType()));
    }
    delete object;
    // A component whose making failed makes nothing more.
    QQmlComponent again(component.engine(), component.url());
    return make(again, parent, errors, missing);
}

} // namespace

TEST(EveryComponent, LoadsAndIsMadeWithoutALoadError) {
    AppFixture app;
    ASSERT_TRUE(app.load());
    QQmlEngine &engine = app.ui.engine();
    auto *parent = new QQuickItem(app.ui.window()->contentItem());
    parent->setSize(app.ui.window()->contentItem()->size());

    // Made out of its place, a component reads what its place would give it from the stand-ins
    // (nothing): those reads fail, and say so, by the test's doing. Any other QML error (a value
    // its property refuses, a name that is not there, a binding loop) fails the test.
    for (const char *part : {" of null", " of undefined", "Value is null and could not be converted",
                             "Value is undefined and could not be converted"})
        tolerateQmlError(QString::fromLatin1(part));

    const QList<QUrl> urls = programComponents();
    ASSERT_GT(urls.size(), 100) << "the program's QML was not found in the resources";
    bool usesDialogs = false;
    for (const QUrl &url : urls) {
        SCOPED_TRACE(url.toString().toStdString());
        QtMessages messages;
        QQmlComponent component(&engine, url, QQmlComponent::PreferSynchronous);
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        const QByteArray source = sourceOf(url);
        usesDialogs = usesDialogs || source.contains("import QtQuick.Dialogs");
        // A singleton is made by its first user, never by a component of its own.
        if (component.isReady() && !source.contains("pragma Singleton")) {
            QString errors;
            QObject *object = make(component, parent, errors);
            EXPECT_NE(object, nullptr) << errors.toStdString();
            // Deleted before the window next polishes: a screen with stand-ins for its state
            // need not lay out.
            delete object;
        }
        EXPECT_EQ(messages.loadFailures(), QStringList());
    }
    // The dialogs module makes its own components only when a dialog opens.
    if (usesDialogs) {
        EXPECT_EQ(FileChooserProbe::builtInChooserErrors(engine), QString());
    }
}
