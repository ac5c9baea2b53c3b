/*
 * Reduces the state of several reads to one value, where a failure outranks loading and loading
 * outranks ready. StreamsLoad does this for live query streams: their signals edit one map of
 * failure flags, then the result is worked out again and announced if it differs.
 */
#include "core/widgets/load_state.h"

#include "core/db/query_stream.h"

namespace tovrin {

LoadState::Value LoadState::combine(std::initializer_list<Value> parts) {
    Value result = Ready;
    for (const Value part : parts) {
        if (part == Failed)
            return Failed;
        if (part == Loading)
            result = Loading;
    }
    return result;
}

void StreamsLoad::watch(db::QueryStreamBase *stream) {
    if (!stream || m_failed.contains(stream))
        return;
    m_failed.insert(stream, false);
    connect(stream, &db::QueryStreamBase::changed, this, [this, stream] {
        m_failed[stream] = false;
        update();
    });
    connect(stream, &db::QueryStreamBase::failed, this, [this, stream] {
        m_failed[stream] = true;
        update();
    });
    // By the time destroyed is emitted the stream's derived part is gone, so the pointer may serve
    // as a map key here but must not be called.
    connect(stream, &QObject::destroyed, this, [this, stream] {
        m_failed.remove(stream);
        update();
    });
    update();
}

void StreamsLoad::clear() {
    // A stream still connected after the clear would put itself back into the map at its next
    // signal.
    for (auto it = m_failed.cbegin(); it != m_failed.cend(); ++it)
        it.key()->disconnect(this);
    m_failed.clear();
    update();
}

void StreamsLoad::update() {
    LoadState::Value next = LoadState::Ready;
    for (auto it = m_failed.cbegin(); it != m_failed.cend(); ++it) {
        if (it.value()) {
            next = LoadState::Failed;
            break;
        }
        if (!it.key()->hasValue())
            next = LoadState::Loading;
    }
    if (next == m_value)
        return;
    m_value = next;
    emit changed();
}

} // namespace tovrin
