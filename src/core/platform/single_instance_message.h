#pragma once

#include <QByteArray>
#include <QStringList>

// The one message a later start sends to the running instance: a four-byte tag, the payload's
// length as a 32-bit big-endian number, then the arguments as a UTF-8 JSON array of strings.
// Anything else on the socket is dropped, and so is a message above the size cap.
namespace tovrin::instance_message {

inline constexpr qsizetype kMaxPayload = 256 * 1024;

// An empty result means the arguments do not fit under the cap.
QByteArray encode(const QStringList &arguments);

class Reader {
public:
    enum class Status { NeedMore, Complete, Invalid };

    // Feeds the next bytes from the socket. Once Complete or Invalid, the status stays.
    Status feed(const QByteArray &bytes);
    Status status() const { return m_status; }
    QStringList arguments() const { return m_arguments; }

private:
    Status m_status = Status::NeedMore;
    QByteArray m_buffer;
    QStringList m_arguments;
};

} // namespace tovrin::instance_message
