#pragma once

#include <QString>

namespace tovrin {

// The three-character key suffix that keeps apart tasks of one project that two devices
// numbered alike before they synced. Typed keys are parsed by ProjectUsecases::parseTaskKey.
class TaskKeyUsecases {
public:
    // The id's first twelve hex digits (dashes and other characters skipped) as a number,
    // modulo 36³, in lower-case base 36, padded to three with "0". An id without any hex digit
    // falls back to legacySuffixForId.
    static QString suffixFromId(const QString &id);

    // For synced rows that arrive without a suffix: the id lower-cased without "-", padded on
    // the right with "0" and cut to three characters.
    static QString legacySuffixForId(const QString &id);

    TaskKeyUsecases() = delete;
};

} // namespace tovrin
