#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovrin {

// The rules of attached files: what is accepted, how copies and shared files are named, and the
// size texts. Stateless.
class AttachmentUsecases {
public:
    // 25 MiB; a file of exactly this size is accepted.
    static constexpr qint64 kMaxBytes = 26'214'400;

    static bool isSupported(const QString &name);
    // Why the chosen file cannot be attached, or nothing when it can.
    static std::optional<QString> rejectionReason(const QString &name, qint64 sizeBytes);
    // The text after the last ".", lower-cased; empty when there is none or it ends the name.
    static QString extensionOf(const QString &name);
    // The copy's name: the id, "." and the extension (only the id without one).
    static QString storedNameFor(const QString &fileName, const QString &id);
    static QString directoryFor(const QString &taskId);
    // The name shown and shared: the task key and "-" in front, unless already there.
    static QString shareNameFor(const QString &name, const QString &taskKey);
    // "<slug of first>-<slug of second>-attachments.zip", each slug cut to kMaxZipNamePart
    // characters and left out when empty.
    static QString zipNameFor(const QString &first, const QString &second);
    static constexpr int kMaxZipNamePart = 60;
    // Names for one archive: a repeated name gets " (2)", " (3)" … before its extension, names
    // that differ only in case count as repeated. A number is skipped when the result is already
    // taken (by an earlier name or by `reserved`), so the archive never holds two entries that
    // one file system could take for one.
    static QStringList uniqueNames(const QStringList &names, const QSet<QString> &reserved = {});
    static QString formatSize(qint64 bytes);

    // Lower-case letters and digits, runs of anything else as one "-", none at either end.
    static QString slug(const QString &text);
    static QString numbered(const QString &name, int n);

    // A name that is safe as one archive entry or file on any desktop system: no separators,
    // control characters (NUL included) or characters Windows refuses, no "." or ".." and no
    // device names, at most kMaxEntryNameBytes bytes in UTF-8 with the extension kept.
    static QString safeEntryName(const QString &name);
    static constexpr int kMaxEntryNameBytes = 200;

    // Whether an id from the database may become one folder or file name: letters, digits,
    // "-" and "_" only, 1 to 64 of them. Task ids are UUIDs; anything else is refused.
    static bool isSafePathSegment(const QString &id);
};

} // namespace tovrin
