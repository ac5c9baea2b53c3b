#pragma once

#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>

namespace tovrin {

namespace db {
class QueryStreamBase;
}

// Where the reads behind a screen or a card stand. Every state holder exposes one, and the kit's
// VaskLoadState shows the spinner or the error with "Try again" from it, so a read that failed is
// never taken for an empty list.
class LoadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("LoadState only holds an enum")

public:
    enum Value { Loading, Ready, Failed };
    Q_ENUM(Value)

    // Failed when any part failed, else Loading while any part loads, else Ready.
    static Value combine(std::initializer_list<Value> parts);
};

// The load state of the query streams a state holder reads: Failed while the last run of any of
// them failed, Loading while any has not delivered yet, else Ready. A stream that delivers again
// after a failure counts as read; a stream that is dropped stops counting. Declared after the
// streams it watches, so that it is gone before they are when its owner is destroyed.
class StreamsLoad : public QObject {
    Q_OBJECT

public:
    explicit StreamsLoad(QObject *parent = nullptr) : QObject(parent) {}

    void watch(db::QueryStreamBase *stream);
    // Forgets every stream (before a retry makes new ones).
    void clear();
    LoadState::Value value() const { return m_value; }

signals:
    void changed();

private:
    void update();

    // Per stream: whether its last run failed.
    QHash<db::QueryStreamBase *, bool> m_failed;
    LoadState::Value m_value = LoadState::Ready;
};

} // namespace tovrin
