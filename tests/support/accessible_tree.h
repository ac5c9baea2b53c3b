#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace tovrin::test {

// What a screen reader can press or type into: buttons, check boxes, switches, tabs, links,
// menu entries, list rows, cells and fields.
inline bool isPressableRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
    case QAccessible::Cell:
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    default:
        return false;
    }
}

// The nearest objectName at or above the node's object, to say where a fault sits.
inline QString whereIs(QAccessibleInterface *iface) {
    for (auto *item = qobject_cast<QQuickItem *>(iface->object()); item; item = item->parentItem()) {
        if (!item->objectName().isEmpty())
            return item->objectName();
    }
    return QStringLiteral("<unnamed item>");
}

inline void collectUnnamed(QAccessibleInterface *iface, QStringList &out, int depth) {
    if (!iface || depth > 96)
        return;
    if (!iface->state().invisible && isPressableRole(iface->role()) && iface->text(QAccessible::Name).trimmed().isEmpty())
        out.append(QStringLiteral("role %1 in %2").arg(int(iface->role())).arg(whereIs(iface)));
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), out, depth + 1);
}

// Every visible pressable node of the window's accessible tree that has no name, each as its
// role and where it sits. Empty when a screen reader can name everything it can press.
inline QStringList unnamedPressables(QQuickWindow *window) {
    QAccessible::setActive(true);
    QStringList out;
    collectUnnamed(QAccessible::queryAccessibleInterface(window), out, 0);
    return out;
}

} // namespace tovrin::test
