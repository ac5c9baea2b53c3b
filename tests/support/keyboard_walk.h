#pragma once

#include "core/widgets/keyboard_focus_follower.h"
#include "support/qml_harness.h"

#include <cstdlib>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QMetaObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QStringList>

namespace tovrin::test {

// What the keyboard can stop on: a press target of the kit (Enter and Space tap it), a text field,
// a drop-down (Enter and Space open it), a time wheel (the arrow keys turn it), or anything else
// that takes Tab focus (a task row).
enum class StopKind { Press, Field, Choice, Wheel, Other };

// The kit's press target and the empty state's call to action carry their activation as a
// function; a drop-down is the toolkit's; a field is an editable text input.
inline bool hasMethod(const QObject *object, const char *signature) {
    return object->metaObject()->indexOfMethod(signature) >= 0;
}
inline StopKind kindOf(const QQuickItem *item) {
    if (hasMethod(item, "activateTap()") || (hasMethod(item, "activate()") && item->property("pressHandler").isValid()))
        return StopKind::Press;
    if (item->inherits("QQuickComboBox"))
        return StopKind::Choice;
    if (item->inherits("QQuickTumbler"))
        return StopKind::Wheel;
    if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool())
        return StopKind::Field;
    return StopKind::Other;
}

// Whether the keyboard should be able to reach the item: a press target with a handler, an
// editable field or a drop-down, shown, enabled and of some size.
inline bool wantsKeyboard(const QQuickItem *item) {
    if (!item->isVisible() || !item->isEnabled() || item->width() <= 0 || item->height() <= 0)
        return false;
    switch (kindOf(item)) {
    case StopKind::Press:
        return item->property("interactive").toBool() || item->property("enabledNow").toBool();
    case StopKind::Field:
    case StopKind::Choice:
    case StopKind::Wheel:
        return true;
    case StopKind::Other:
        return false;
    }
    return false;
}

inline void collectTargets(QQuickItem *item, QList<QQuickItem *> &out) {
    if (!item->isVisible())
        return;
    if (wantsKeyboard(item))
        out.append(item);
    for (QQuickItem *child : item->childItems())
        collectTargets(child, out);
}

// Every item under `root` that Tab should reach.
inline QList<QQuickItem *> keyboardTargets(QQuickItem *root) {
    QList<QQuickItem *> out;
    if (root)
        collectTargets(root, out);
    return out;
}

// The nearest objectName at or above the item (the item's accessible name when none is near).
inline QString whereIsItem(QQuickItem *item) {
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (!at->objectName().isEmpty())
            return at->objectName();
    }
    return QStringLiteral("<unnamed %1>").arg(QString::fromLatin1(item->metaObject()->className()));
}

// The item's box in the window as it lies when nothing is scrolled: its scene box plus the
// scroll of every flickable around it, so boxes seen at different scroll positions compare.
inline QRectF layoutBox(QQuickItem *item) {
    QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at->inherits("QQuickFlickable"))
            box.translate(at->property("contentX").toReal() - at->property("originX").toReal(),
                          at->property("contentY").toReal() - at->property("originY").toReal());
    }
    return box;
}

// Whether the item shows: inside the visible part of every flickable around it and of the
// window (an item taller than a viewport counts when its top edge shows).
inline bool inSight(QQuickItem *item) {
    const auto fits = [](qreal start, qreal end, qreal viewport) {
        const qreal tolerance = 1;
        if (end - start > viewport)
            return start >= -tolerance && start < viewport;
        return start >= -tolerance && end <= viewport + tolerance;
    };
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (!at->inherits("QQuickFlickable") && at->parentItem())
            continue;
        const QRectF box = item->mapRectToItem(at, QRectF(0, 0, item->width(), item->height()));
        if (!fits(box.top(), box.bottom(), at->height()) || !fits(box.left(), box.right(), at->width()))
            return false;
    }
    return true;
}

// The outermost flickable around the item, if any: what scrolls it against fixed chrome.
inline QQuickItem *scrollScope(QQuickItem *item) {
    QQuickItem *scope = nullptr;
    for (QQuickItem *at = item->parentItem(); at; at = at->parentItem()) {
        if (at->inherits("QQuickFlickable"))
            scope = at;
    }
    return scope;
}

struct FocusStop {
    QPointer<QQuickItem> item;
    QString where;
    QRectF box;
    bool shown = false;
    QQuickItem *scope = nullptr;
    // Where the scrolled content lies among fixed chrome: the scope's own box, else the item's.
    QRectF outerBox;
};

// Presses Tab from where the focus is until it comes round to the first stop again (or stops
// moving, or `limit` presses), and lists the stops in order with where each lay and whether it
// was brought into sight.
inline QList<FocusStop> walkByTab(QmlHarness &ui, int limit = 300, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QList<FocusStop> stops;
    QQuickWindow *window = ui.window();
    // A field that took focus on opening is let go first, so the walk starts where Tab from the
    // top of the screen (or sheet) starts.
    if (QQuickItem *focused = window->activeFocusItem(); focused && focused->activeFocusOnTab())
        focused->setFocus(false);
    QQuickItem *first = nullptr;
    for (int i = 0; i < limit; ++i) {
        QQuickItem *before = window->activeFocusItem();
        ui.pressKey(Qt::Key_Tab, modifiers);
        QQuickItem *now = window->activeFocusItem();
        if (!now || now == before || now == first)
            break;
        // The focus follower scrolls in a queued call: delivered here, and a frame lays out what
        // moved, so what is recorded is where the item lies then, however late the machine runs.
        QCoreApplication::sendPostedEvents();
        ui.waitForFrame();
        if (!first)
            first = now;
        QQuickItem *scope = scrollScope(now);
        stops.append({now, whereIsItem(now), layoutBox(now), inSight(now), scope,
                      scope ? layoutBox(scope) : layoutBox(now)});
    }
    return stops;
}

// Pairs of the walk that break reading order: a later stop above an earlier one in the same
// column, or left of it in the same row. Panes side by side read one after the other. Stops in
// one scrolled page compare by where they lie in it; a page and fixed chrome (a header, a bar)
// compare by the page's box.
inline QStringList readingOrderFaults(const QList<FocusStop> &stops) {
    QStringList faults;
    const qreal slack = 2;
    for (int i = 0; i < stops.size(); ++i) {
        for (int j = i + 1; j < stops.size(); ++j) {
            const bool samePage = stops[i].scope == stops[j].scope;
            const QRectF a = samePage ? stops[i].box : stops[i].outerBox;
            const QRectF b = samePage ? stops[j].box : stops[j].outerBox;
            const bool sameColumn = a.left() < b.right() - slack && b.left() < a.right() - slack;
            const bool sameRow = a.top() < b.bottom() - slack && b.top() < a.bottom() - slack;
            if ((sameColumn && b.bottom() <= a.top() + slack) || (!sameColumn && sameRow && b.right() <= a.left() + slack))
                faults.append(stops[j].where + QStringLiteral(" comes after ") + stops[i].where);
        }
    }
    return faults;
}

inline QStringList whereEach(const QList<QQuickItem *> &items) {
    QStringList out;
    for (QQuickItem *item : items)
        out.append(whereIsItem(item));
    return out;
}

// What the walk should cover: the dialog or sheet that holds its stops (Tab stays inside an
// open one), else the whole window.
inline QQuickItem *walkedRoot(QQuickWindow *window, const QList<FocusStop> &stops) {
    if (!stops.isEmpty() && stops.first().item) {
        for (QQuickItem *at = stops.first().item; at; at = at->parentItem()) {
            if (at->inherits("QQuickPopupItem"))
                return at;
        }
    }
    return window->contentItem();
}

// The targets under `root` that the walk never stopped on.
inline QStringList unreached(QQuickItem *root, const QList<FocusStop> &stops) {
    QSet<QQuickItem *> seen;
    for (const FocusStop &stop : stops)
        seen.insert(stop.item);
    QList<QQuickItem *> missed;
    for (QQuickItem *item : keyboardTargets(root)) {
        // A field counts when the walk stopped on it or on its inner input.
        bool reached = seen.contains(item);
        for (QQuickItem *stop : seen)
            reached = reached || (stop && item->isAncestorOf(stop));
        if (!reached)
            missed.append(item);
    }
    return whereEach(missed);
}

// Whether the item is the QML type `name` or builds on it.
inline bool isQmlType(const QObject *object, const char *name) {
    const QByteArray prefix = QByteArray(name) + "_QML";
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (QByteArray(meta->className()).startsWith(prefix))
            return true;
    }
    return false;
}

inline void collectLoosePointerSurfaces(QQuickItem *item, QStringList &out) {
    if (!item->isVisible() || !item->isEnabled())
        return;
    // The press target itself, and the three kit controls that take no keyboard focus.
    const bool exempt = kindOf(item) == StopKind::Press || isQmlType(item, "VaskChip") ||
                        isQmlType(item, "VaskSegmented") || isQmlType(item, "VaskSwitch");
    if (!exempt) {
        for (QObject *child : item->children()) {
            const bool tapHandler = child->inherits("QQuickTapHandler") && child->property("enabled").toBool();
            const auto *area = qobject_cast<QQuickItem *>(child);
            const bool mouseArea = area && area->inherits("QQuickMouseArea") && area->isVisible() && area->isEnabled() &&
                                   area->width() > 0 && area->height() > 0;
            // A blocker only stops the pointer from reaching what lies under it.
            const bool blocker = child->objectName().endsWith(QLatin1String("-blocker"));
            if ((tapHandler || mouseArea) && !blocker)
                out.append(whereIsItem(area ? const_cast<QQuickItem *>(area) : item));
        }
    }
    for (QQuickItem *child : item->childItems())
        collectLoosePointerSurfaces(child, out);
}

// Tappable surfaces under `root` that answer the pointer only (a tap handler or mouse area on
// something that is not a press target), so the keyboard can never reach what they do.
inline QStringList loosePointerSurfaces(QQuickItem *root) {
    QStringList out;
    if (root)
        collectLoosePointerSurfaces(root, out);
    return out;
}

// Presses Enter and then Space on each press target and drop-down of the walk. A press target's
// handler is swapped for a counter first, so the press goes the whole way through the keys
// without leaving the screen; a drop-down must open (and is closed again with Esc). Returns
// the stops that did not answer both keys.
inline QStringList unansweredKeys(QmlHarness &ui, const QList<FocusStop> &stops) {
    QStringList faults;
    QJSEngine &js = ui.engine();
    const QJSValue makeCounter = js.evaluate(QStringLiteral("(function (c) { return function () { c.n += 1 } })"));
    for (const FocusStop &stop : stops) {
        QQuickItem *item = stop.item;
        if (!item || !item->isVisible())
            continue;
        const StopKind kind = kindOf(item);
        if (kind == StopKind::Wheel) {
            // Down turns it on by one row and Up back.
            item->forceActiveFocus(Qt::TabFocusReason);
            const int start = item->property("currentIndex").toInt();
            ui.pressKey(Qt::Key_Down);
            const bool turned = item->property("currentIndex").toInt() != start;
            ui.pressKey(Qt::Key_Up);
            if (!turned || item->property("currentIndex").toInt() != start)
                faults.append(stop.where + QStringLiteral(": the arrow keys did not turn it"));
            continue;
        }
        if (kind != StopKind::Press && kind != StopKind::Choice)
            continue;
        if (kind == StopKind::Press) {
            QJSValue count = js.newObject();
            count.setProperty(QStringLiteral("n"), 0);
            const char *handler = hasMethod(item, "activateTap()") ? "tapHandler" : "pressHandler";
            item->setProperty(handler, QVariant::fromValue(makeCounter.call({count})));
            item->forceActiveFocus(Qt::TabFocusReason);
            ui.pressKey(Qt::Key_Return);
            ui.pressKey(Qt::Key_Space);
            const int presses = count.property(QStringLiteral("n")).toInt();
            if (presses != 2)
                faults.append(stop.where + QStringLiteral(": %1 of 2 key presses activated it").arg(presses));
            continue;
        }
        QObject *popup = item->property("popup").value<QObject *>();
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
            item->forceActiveFocus(Qt::TabFocusReason);
            ui.pressKey(key);
            const bool opened = ui.waitFor([&] { return popup && popup->property("visible").toBool(); }, 1000);
            if (!opened)
                faults.append(stop.where + QStringLiteral(": key %1 did not open it").arg(int(key)));
            ui.pressKey(Qt::Key_Escape);
            ui.waitFor([&] { return !popup || !popup->property("visible").toBool(); }, 1000);
        }
    }
    return faults;
}

// How many pixels of two equally sized images differ plainly (the sum of the channels' changes
// over `least`).
inline int plainlyDifferentPixels(const QImage &a, const QImage &b, int least = 60) {
    int count = 0;
    for (int y = 0; y < a.height() && y < b.height(); ++y) {
        for (int x = 0; x < a.width() && x < b.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > least)
                ++count;
        }
    }
    return count;
}

// A shot taken once it holds still: a ring fades in and out, and a busy machine draws late.
inline QImage steadyShot(QmlHarness &ui, const std::function<QImage()> &shot) {
    QImage last = shot();
    QImage now;
    ui.waitFor([&] {
        ui.settle(60);
        now = shot();
        return std::exchange(last, now) == now;
    });
    return now;
}

// The stops whose focus cannot be seen: each stop is focused as Tab focuses it and brought into
// sight, its box (and a margin for a ring drawn around it) is shot, and shot again once the
// focus has left it; fewer than `least` plainly changed pixels is no visible indicator. A
// field's caret is hidden first: a blinking caret alone is no indicator.
inline QStringList unseenFocus(QmlHarness &ui, const QList<FocusStop> &stops, int least = 30) {
    QStringList faults;
    const qreal margin = 8;
    const int settleMs = 260; // rings fade in and out over 180 ms
    for (const FocusStop &stop : stops) {
        QQuickItem *item = stop.item;
        if (!item || !item->isVisible())
            continue;
        item->forceActiveFocus(Qt::TabFocusReason);
        tovrin::KeyboardFocusFollower::reveal(item, margin + 4);
        ui.settle(settleMs);
        const auto shot = [&] {
            if (kindOf(item) == StopKind::Field)
                item->setProperty("cursorVisible", false);
            const QRect box = item->mapRectToScene(QRectF(-margin, -margin, item->width() + 2 * margin, item->height() + 2 * margin))
                                  .toAlignedRect()
                                  .intersected(QRect(QPoint(0, 0), ui.window()->size()));
            return ui.grab().copy(box);
        };
        const QImage focused = steadyShot(ui, shot);
        item->setFocus(false);
        if (item->hasActiveFocus())
            ui.window()->contentItem()->forceActiveFocus();
        ui.settle(settleMs);
        const QImage elsewhere = steadyShot(ui, shot);
        if (plainlyDifferentPixels(focused, elsewhere) < least)
            faults.append(stop.where);
    }
    return faults;
}

} // namespace tovrin::test
