#pragma once

#include "support/qml_error_text.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

namespace tovrin::test {

// Every test of every test program fails when QML reported an error while it ran: a script
// error (TypeError, ReferenceError, "… of null"), an assignment QML refused ("Cannot assign",
// "Unable to assign"), a binding loop, a focused item Qt would not take out of the Tab chain.
// A test that listens to Qt's messages itself passes them on to the handler it found installed. Such a line in the log is a screen that did not do what it shows; left to the
// console, nobody reads it.

// Installs the Qt message handler that collects them and the check at the end of every test.
// Called once, from main().
void failTestsOnQmlErrors();

// The running test causes a QML error on purpose: one whose text contains `part` does not fail
// it. Naming one that never comes does.
void expectQmlError(const QString &part);

// The running test makes components out of their place, with nothing for what their place would
// give them: an error `isItsOwnDoing` says is a read of such a stand-in does not fail it, whether
// it comes or not. Every other error still does.
void tolerateQmlErrors(std::function<bool(const QString &error)> isItsOwnDoing);

// Fails the running test for each QML error it caused and was not expecting, and for each
// expected one that did not come; then starts afresh. Runs at the end of every test.
void checkQmlErrors();

// Qt's messages while it lives, each also passed on to the handler installed before it, so the
// check above hears the QML errors among them as ever. One at a time.
class QtMessageTap {
public:
    QtMessageTap();
    ~QtMessageTap();
    QtMessageTap(const QtMessageTap &) = delete;
    QtMessageTap &operator=(const QtMessageTap &) = delete;

    QStringList lines() const;

private:
    QtMessageHandler m_previous;
};

} // namespace tovrin::test
