#pragma once

#include <QString>
#include <QStringList>

namespace tovrin::test {

// Every test of every test program fails when QML reported an error while it ran: a script
// error (TypeError, ReferenceError, "… of null"), an assignment QML refused ("Cannot assign"),
// a binding loop. Such a line in the log is a screen that did not do what it shows; left to the
// console, nobody reads it.

// Installs the Qt message handler that collects them and the check at the end of every test.
// Called once, from main().
void failTestsOnQmlErrors();

// The running test causes a QML error on purpose: one whose text contains `part` does not fail
// it. Naming one that never comes does.
void expectQmlError(const QString &part);

// Fails the running test for each QML error it caused and was not expecting, and for each
// expected one that did not come; then starts afresh. Runs at the end of every test.
void checkQmlErrors();

// Whether a line of Qt's log is a QML error.
bool isQmlError(const QString &message, const char *category);

} // namespace tovrin::test
