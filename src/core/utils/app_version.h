#pragma once

#include "core/providers/provider_container.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// "<version>+<build number>", or nothing when the version is unknown.
std::optional<QString> appVersionText(const QString &version, const QString &buildNumber);

// The program's version text, from the values fixed at build time.
extern const Provider<std::optional<QString>> appVersionProvider;

// `appVersionProvider` for QML (the singleton `AppVersion`): `text` is the version text, or
// empty while it is unknown.
class AppVersion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ text CONSTANT)
public:
    // No default constructor: QML (Qt 6.4) would build its own singleton with it instead of
    // calling create().
    explicit AppVersion(std::optional<QString> version, QObject *parent = nullptr);

    QString text() const { return m_text; }

    // Makes `version` the one that QML code of `engine` sees (the caller keeps it alive as long
    // as the engine). Without it, the engine reads `appVersionProvider` of a container of its own.
    static void installFor(QQmlEngine &engine, AppVersion *version);
    static AppVersion *create(QQmlEngine *engine, QJSEngine *);

private:
    QString m_text;
};

} // namespace tovrin
