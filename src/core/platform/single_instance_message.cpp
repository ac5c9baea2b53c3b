/*
 * Frames a list of arguments as one message and reads it back from a byte stream that may arrive
 * in pieces. encode builds the whole frame at once; Reader::feed collects the pieces in a buffer
 * and checks it again from the front on each call until it settles on Complete or Invalid. Both
 * directions share the tag, the header size and the payload cap.
 */
#include "core/platform/single_instance_message.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

namespace tovrin::instance_message {
namespace {

constexpr char kTag[] = {'T', 'V', 'N', '1'};
constexpr qsizetype kTagSize = sizeof(kTag);
constexpr qsizetype kHeaderSize = kTagSize + 4;

} // namespace

QByteArray encode(const QStringList &arguments) {
    const QByteArray payload = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (payload.size() > kMaxPayload)
        return {};
    QByteArray message(kTag, kTagSize);
    char length[4];
    qToBigEndian<quint32>(quint32(payload.size()), length);
    message.append(length, 4);
    message.append(payload);
    return message;
}

Reader::Status Reader::feed(const QByteArray &bytes) {
    if (m_status != Status::NeedMore)
        return m_status;
    m_buffer.append(bytes);

    // Compares only the bytes that are here, so a wrong first byte is refused at once while a lone
    // "TV" still waits.
    const qsizetype tagBytes = qMin(m_buffer.size(), kTagSize);
    if (QByteArrayView(m_buffer).first(tagBytes) != QByteArrayView(kTag, tagBytes))
        return m_status = Status::Invalid;
    if (m_buffer.size() < kHeaderSize)
        return m_status;

    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + kTagSize);
    if (length > quint32(kMaxPayload))
        return m_status = Status::Invalid;
    // The payload ["a"] has 5 bytes, so its message is complete at 8 + 5 = 13.
    const qsizetype total = kHeaderSize + qsizetype(length);
    if (m_buffer.size() < total)
        return m_status;
    // One message per connection: trailing bytes mean the sender is not one of ours.
    if (m_buffer.size() > total)
        return m_status = Status::Invalid;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(m_buffer.mid(kHeaderSize), &error);
    m_buffer.clear();
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return m_status = Status::Invalid;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return m_status = Status::Invalid;
        arguments.append(value.toString());
    }
    // Set only after every element proved to be a string, so an Invalid message leaves no partial
    // list.
    m_arguments = arguments;
    return m_status = Status::Complete;
}

} // namespace tovrin::instance_message
