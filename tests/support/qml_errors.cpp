/*
 * Turns QML errors in Qt's log into failures of the running test. A message handler stores
 * matching lines in shared state, which a gtest listener clears when a test starts and judges when
 * it ends, against what the test expected or tolerated meanwhile. Separately, QtMessageTap puts a
 * second handler in front for its lifetime, which records each line and passes it on to the
 * handler it replaced.
 */
#include "support/qml_errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace tovrin::test {
namespace {

struct Seen {
    QMutex mutex;
    QStringList errors;
    QStringList expected;
    std::vector<std::function<bool(const QString &)>> tolerated;
    QtMessageHandler previous = nullptr;
};

Seen &seen() {
    static Seen s;
    return s;
}

// Debug and info lines are never stored, even when their text matches. The lock ends before the
// earlier handler is called.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    Seen &s = seen();
    if (type != QtDebugMsg && type != QtInfoMsg && isQmlError(message, context.category)) {
        QMutexLocker lock(&s.mutex);
        s.errors << message;
    }
    if (s.previous)
        s.previous(type, context, message);
}

// Checks at the end of each test, before the result is printed: listeners hear a test's end in
// the reverse order they were added, so this one comes before gtest's printer.
class QmlErrorCheck : public ::testing::EmptyTestEventListener {
    // Runs before the fixture is built, so whatever was expected or tolerated earlier, as in
    // SetUpTestSuite, is dropped.
    void OnTestStart(const ::testing::TestInfo &) override {
        Seen &s = seen();
        QMutexLocker lock(&s.mutex);
        s.errors.clear();
        s.expected.clear();
        s.tolerated.clear();
    }
    void OnTestEnd(const ::testing::TestInfo &) override { checkQmlErrors(); }
};

} // namespace

namespace {

struct Tapped {
    QMutex mutex;
    QStringList lines;
    QtMessageHandler passOn = nullptr;
};

Tapped &tapped() {
    static Tapped t;
    return t;
}

void tap(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    Tapped &t = tapped();
    QtMessageHandler passOn;
    {
        QMutexLocker lock(&t.mutex);
        t.lines << message;
        passOn = t.passOn;
    }
    if (passOn)
        passOn(type, context, message);
}

} // namespace

// One tap may live at a time, since the list and `passOn` are shared.
QtMessageTap::QtMessageTap() {
    Tapped &t = tapped();
    {
        QMutexLocker lock(&t.mutex);
        t.lines.clear();
    }
    m_previous = qInstallMessageHandler(tap);
    QMutexLocker lock(&t.mutex);
    t.passOn = m_previous;
}

QtMessageTap::~QtMessageTap() {
    // Restored before `passOn` is cleared, so that lines arriving in between still get passed on.
    qInstallMessageHandler(m_previous);
    Tapped &t = tapped();
    QMutexLocker lock(&t.mutex);
    t.passOn = nullptr;
}

QStringList QtMessageTap::lines() const {
    Tapped &t = tapped();
    QMutexLocker lock(&t.mutex);
    return t.lines;
}

// Call once: a second call would make `collect` its own predecessor. gtest owns the listener.
void failTestsOnQmlErrors() {
    seen().previous = qInstallMessageHandler(collect);
    ::testing::UnitTest::GetInstance()->listeners().Append(new QmlErrorCheck);
}

void expectQmlError(const QString &part) {
    Seen &s = seen();
    QMutexLocker lock(&s.mutex);
    s.expected << part;
}

// The predicate runs in checkQmlErrors, by default after the fixture is gone, so it must not refer
// to the fixture or the test's locals. Matching nothing is no failure.
void tolerateQmlErrors(std::function<bool(const QString &error)> isItsOwnDoing) {
    Seen &s = seen();
    QMutexLocker lock(&s.mutex);
    s.tolerated.push_back(std::move(isItsOwnDoing));
}

void checkQmlErrors() {
    // What the test's screens left to be deleted goes now, while its errors still count as its own.
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Seen &s = seen();
    QStringList errors;
    QStringList expected;
    std::vector<std::function<bool(const QString &)>> tolerated;
    {
        // Swapped out, so the predicates run without the lock and a second check starts empty.
        QMutexLocker lock(&s.mutex);
        errors.swap(s.errors);
        expected.swap(s.expected);
        tolerated.swap(s.tolerated);
    }
    // A line said again (a binding that fails at every change) is one fault.
    errors.removeDuplicates();
    // One error can meet several parts: "TypeError" expected twice is met by a single TypeError
    // line, as removeAll drops both.
    QStringList unmet = expected;
    for (const QString &error : std::as_const(errors)) {
        bool named = false;
        for (const QString &part : std::as_const(expected)) {
            if (error.contains(part)) {
                named = true;
                unmet.removeAll(part);
            }
        }
        const bool excused = std::any_of(tolerated.cbegin(), tolerated.cend(),
                                         [&error](const auto &isItsOwnDoing) { return isItsOwnDoing(error); });
        if (!named && !excused)
            ADD_FAILURE() << "QML error: " << error.toStdString();
    }
    for (const QString &part : std::as_const(unmet))
        ADD_FAILURE() << "an expected QML error did not come: " << part.toStdString();
}

} // namespace tovrin::test
