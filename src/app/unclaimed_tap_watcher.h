#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tovrin {

// Watches the window of `item` for left-button taps that no control claimed and takes the
// keyboard focus away from the control that has it. Unclaimed: nothing took the press, or only a
// scrolling view or a popup's box did (a Flickable takes every press on its empty space, and
// most pages scroll).
// Controls (buttons, text fields, pointer handlers) claim their presses. A press that moved
// beyond the drag distance is no tap. Inside `item` the focus goes to `sink`; inside a sheet or
// dialog the control just drops it, so the focus stays within the popup.
class UnclaimedTapWatcher : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QQuickItem *sink MEMBER m_sink NOTIFY sinkChanged)

public:
    explicit UnclaimedTapWatcher(QObject *parent = nullptr);
    ~UnclaimedTapWatcher() override;

    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);

signals:
    void itemChanged();
    void sinkChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void releaseFocus(QPointF scenePosition);

    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_sink;
    QPointer<QQuickWindow> m_window;
    QPointF m_pressPosition;
    bool m_pressed = false;
};

} // namespace tovrin
