#pragma once

#include "core/providers/provider_container.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tovrin {

// The program's one toast at a time. C++ and QML (the singleton `Toasts`) call the same object;
// ToastHost.qml draws it. A new toast replaces the one on screen, so there are never two; only a
// whole toast (it names a place to find later) never replaces another whole one: it waits until
// that one has closed, and a whole toast that a short one replaced comes back after it, so each
// place is shown.
class Toasts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(QString icon READ icon NOTIFY toastChanged)
    Q_PROPERTY(QString message READ message NOTIFY toastChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY toastChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY toastChanged)
    // Grows with every toast, so the host can tell a new toast from a repeated text.
    Q_PROPERTY(int serial READ serial NOTIFY toastChanged)
    // The message is shown whole, however many lines it takes (it names a place to find later).
    Q_PROPERTY(bool whole READ whole NOTIFY toastChanged)
public:
    static constexpr QRgb kDefaultAccent = 0xFF2563EB;
    static constexpr QRgb kSuccessAccent = 0xFF34D399;
    static constexpr QRgb kErrorAccent = 0xFFF43F5E;
    // Names of the glyphs in the bundled icon fonts.
    static inline const QString kSuccessIcon = QStringLiteral("check_circle");
    static inline const QString kInfoIcon = QStringLiteral("info");
    static inline const QString kErrorIcon = QStringLiteral("error_outline");
    // Long enough to read a path.
    static constexpr int kWholeSeconds = 10;

    // No default constructor on purpose: QML (Qt 6.4) would build its own singleton with it
    // instead of calling create(). Pass nullptr for a Toasts without a parent.
    explicit Toasts(QObject *parent);

    // Shows `message` (plain text) with the glyph `icon` in `accent`, for `seconds` whole seconds;
    // a `whole` message has no line limit, and follows a whole one on screen once it closes.
    Q_INVOKABLE void showToast(const QString &icon, const QString &message,
                               const QColor &accent = QColor::fromRgba(kDefaultAccent), int seconds = 2,
                               bool whole = false);
    Q_INVOKABLE void showSuccessToast(const QString &message);
    Q_INVOKABLE void showInfoToast(const QString &message);
    Q_INVOKABLE void showErrorToast(const QString &message);
    // An info toast that must be read to the end (where something was put): shown whole, and
    // for longer.
    Q_INVOKABLE void showWholeInfoToast(const QString &message);
    // Closes the toast on screen (its close button, or its time running out); a whole toast that
    // waits takes its place.
    Q_INVOKABLE void dismiss();

    bool shown() const { return m_shown; }
    QString icon() const { return m_icon; }
    QString message() const { return m_message; }
    QColor accent() const { return m_accent; }
    int seconds() const { return m_seconds; }
    int serial() const { return m_serial; }
    bool whole() const { return m_whole; }

    // Makes `toasts` the one that QML code of `engine` sees (the caller keeps ownership and keeps
    // it alive as long as the engine). Without it, the engine gets a Toasts of its own.
    static void installFor(QQmlEngine &engine, Toasts *toasts);
    static Toasts *create(QQmlEngine *engine, QJSEngine *);

signals:
    // A new toast: icon, message, accent, seconds and serial changed together.
    void toastChanged();
    void shownChanged();

private:
    struct Waiting {
        QString icon;
        QString message;
        QColor accent;
        int seconds = 0;
    };
    void show(const QString &icon, const QString &message, const QColor &accent, int seconds, bool whole);

    QTimer m_closeTimer;
    // Whole toasts that came while another was shown, oldest first.
    QList<Waiting> m_waiting;
    bool m_shown = false;
    QString m_icon;
    QString m_message;
    QColor m_accent = QColor::fromRgba(kDefaultAccent);
    int m_seconds = 0;
    int m_serial = 0;
    bool m_whole = false;
};

// The Toasts that C++ code calls. The start-up code overrides it with the instance it installed
// in the QML engine; the default is an instance that no view shows (tests read its state).
extern const Provider<Toasts> toastsProvider;

} // namespace tovrin
