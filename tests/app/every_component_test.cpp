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
#include <QSet>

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

// The names a component's place gives it: its required properties, those it declares empty (no
// value, null, undefined, "", [] or {}) for the place to set, what a parent or a view gives, and
// the properties bound to any of these.
QSet<QString> placeGivenNames(const QList<QByteArray> &lines) {
    static const QRegularExpression declared(
        QStringLiteral(R"(^(required\s+)?(?:readonly\s+)?property\s+[\w.<>]+\s+(\w+)\s*(?::\s*(.*))?$)"));
    static const QRegularExpression empty(QStringLiteral(R"(^(null|undefined|""|''|\[\]|\(\{\}\)|\{\})?$)"));
    QSet<QString> names{QStringLiteral("parent"), QStringLiteral("model"), QStringLiteral("modelData")};
    QList<std::pair<QString, QString>> bound;
    for (const QByteArray &line : lines) {
        const QRegularExpressionMatch m = declared.match(QString::fromUtf8(line).trimmed());
        if (!m.hasMatch())
            continue;
        const QString value = m.captured(3).trimmed();
        if (!m.captured(1).isEmpty() || empty.match(value).hasMatch())
            names.insert(m.captured(2));
        else
            bound.append({m.captured(2), value});
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto &[name, value] : std::as_const(bound)) {
            if (names.contains(name))
                continue;
            for (const QString &given : std::as_const(names)) {
                if (value.contains(QRegularExpression(QStringLiteral(R"(\b%1\b)").arg(given)))) {
                    names.insert(name);
                    grew = true;
                    break;
                }
            }
        }
    }
    return names;
}

// The names read before `.property` in each read of it on the line: `root` and `project` in
// `root.project.name`, `a` and `b` in `a.b(x).name`.
QList<QStringList> chainsBefore(const QString &line, const QString &property) {
    QList<QStringList> chains;
    const QRegularExpression read(QStringLiteral(R"(((?:[A-Za-z_$][\w$]*(?:\([^()]*\))?\s*\??\.\s*)+)%1\b)")
                                      .arg(QRegularExpression::escape(property)));
    static const QRegularExpression call(QStringLiteral(R"(\([^()]*\))"));
    static const QRegularExpression name(QStringLiteral(R"([A-Za-z_$][\w$]*)"));
    for (auto m = read.globalMatch(line); m.hasNext();) {
        QString chain = m.next().captured(1);
        chain.remove(call);
        QStringList names;
        for (auto n = name.globalMatch(chain); n.hasNext();)
            names.append(n.next().captured(0));
        chains.append(names);
    }
    return chains;
}

// Whether a QML error is a read of a stand-in: "Cannot read property 'x' of null" (or a call of
// a method of it) where each read of it at the line said is from a name the component's place
// gives it (or every read in the file, when the line is a handler's that called a function of
// the file); or a value that is not there, said at a binding that reads such a name. A read of anything else that
// is missing (a singleton, a property of the screen's own) is a fault of the screen.
bool readsAStandIn(const QString &error) {
    static const QRegularExpression said(QStringLiteral(
        R"(^(qrc:[^:]+):(\d+)(?::\d+)?: TypeError: (?:(?:Cannot read property|Cannot call method) '(\w+)' of (?:null|undefined)|Value is (?:null|undefined) and could not be converted to an object)$)"));
    const QRegularExpressionMatch m = said.match(error);
    if (!m.hasMatch())
        return false;
    QFile file(QLatin1Char(':') + QUrl(m.captured(1)).path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const qsizetype at = m.captured(2).toInt() - 1;
    if (at < 0 || at >= lines.size())
        return false;
    const QSet<QString> given = placeGivenNames(lines);
    const auto isGiven = [&](const QStringList &chain) {
        return std::any_of(chain.cbegin(), chain.cend(), [&](const QString &n) { return given.contains(n); });
    };
    const QString property = m.captured(3);
    if (property.isEmpty()) {
        // The binding at that line reads what is not there.
        const QString line = QString::fromUtf8(lines[at]);
        const QString value = line.mid(line.indexOf(QLatin1Char(':')) + 1);
        static const QRegularExpression name(QStringLiteral(R"([A-Za-z_$][\w$]*)"));
        QStringList names;
        for (auto n = name.globalMatch(value); n.hasNext();)
            names.append(n.next().captured(0));
        return isGiven(names);
    }
    // The reads at that line; else, when a handler there called a function of the file, every
    // read of it in the file.
    QList<QStringList> reads = chainsBefore(QString::fromUtf8(lines[at]), property);
    if (reads.isEmpty()) {
        for (const QByteArray &line : lines)
            reads.append(chainsBefore(QString::fromUtf8(line), property));
    }
    return !reads.isEmpty() && std::all_of(reads.cbegin(), reads.cend(), isGiven);
}

} // namespace

TEST(EveryComponent, LoadsAndIsMadeWithoutALoadError) {
    AppFixture app;
    ASSERT_TRUE(app.load());
    QQmlEngine &engine = app.ui.engine();
    auto *parent = new QQuickItem(app.ui.window()->contentItem());
    parent->setSize(app.ui.window()->contentItem()->size());

    // Made out of its place, a component reads what its place would give it from the stand-ins
    // (nothing): those reads fail, and say so, by the test's doing. Any other QML error (a read
    // of something else that is not there, a value its property refuses, a name that is not
    // there, a binding loop) fails the test.
    tolerateQmlErrors(readsAStandIn);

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

// Only a read of what the making leaves empty is excused: a required property or one the place
// sets, or what is bound to one; a missing singleton or an inner object's property fails, as
// does any other error.
TEST(EveryComponent, ExcusesOnlyReadsOfTheStandIns) {
    struct Case {
        const char *error;
        bool excused;
    };
    const Case cases[] = {
        {"qrc:/Tovrin/Core/widgets/VaskReorderableRow.qml:18:5: TypeError: Cannot read property 'width' of undefined", true},
        {"qrc:/Tovrin/Tasks/qml/TaskFilesSection.qml:10: TypeError: Cannot read property 'files' of null", true},
        // Said at the handler that called the function reading it.
        {"qrc:/Tovrin/Tasks/qml/TaskColumn.qml:80: TypeError: Cannot call method 'takeRestoreOffset' of null", true},
        // Bound to a read of the stand-in router.
        {"qrc:/Tovrin/App/AppShell.qml:94: TypeError: Value is undefined and could not be converted to an object", true},
        // A singleton the screen reads is no stand-in.
        {"qrc:/Tovrin/Teams/qml/ReadOnlyProjectBanner.qml:11: TypeError: Cannot read property 'revision' of null", false},
        // Nor an object of the component's own.
        {"qrc:/Tovrin/Tasks/qml/TaskRow.qml:69: TypeError: Cannot read property 'taskId' of null", false},
        {"qrc:/Tovrin/Core/widgets/VaskReorderableRow.qml:18:5: ReferenceError: listView is not defined", false},
        {"qrc:/Tovrin/Core/widgets/VaskReorderableRow.qml:18:5: Unable to assign [undefined] to double", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(readsAStandIn(QString::fromLatin1(c.error)), c.excused) << c.error;
}
