/*
 * Decides by extension and size whether a file may be attached, and derives the names for stored
 * copies, shared files and archives. The functions keep nothing between calls apart from constant
 * tables and patterns built on first use. Cleaning and numbering are separate steps: safeEntryName
 * can turn two names into one ("a?" and "a*" both give "a_"), so names that need both have to be
 * cleaned before uniqueNames sees them.
 */
#include "features/tasks/domain/attachment_usecases.h"

#include <QHash>
#include <QRegularExpression>

namespace tovrin {

namespace {

const QStringList &supportedExtensions() {
    // Entries must be lower case, because the lookup uses the lower-cased result of extensionOf.
    static const QStringList kSupported{
        QStringLiteral("3gp"), QStringLiteral("avi"), QStringLiteral("bmp"),  QStringLiteral("doc"),
        QStringLiteral("gif"), QStringLiteral("gz"),  QStringLiteral("gzip"), QStringLiteral("htm"),
        QStringLiteral("html"), QStringLiteral("ico"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
        QStringLiteral("mp3"), QStringLiteral("mp4"), QStringLiteral("mpeg"), QStringLiteral("mpg"),
        QStringLiteral("pdf"), QStringLiteral("png"), QStringLiteral("ppt"),  QStringLiteral("rtf"),
        QStringLiteral("tar"), QStringLiteral("tgz"), QStringLiteral("txt"),  QStringLiteral("wav"),
        QStringLiteral("wm"),  QStringLiteral("wmv"), QStringLiteral("xls"),  QStringLiteral("xml"),
        QStringLiteral("zip")};
    return kSupported;
}

bool isReservedDeviceName(const QString &name) {
    static const QRegularExpression kDevice(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Windows reserves a device name whatever extension follows, so the text before the first dot
    // is compared: "con.tar.gz" matches through "con", "console.txt" does not.
    const qsizetype dot = name.indexOf(u'.');
    return kDevice.match(dot < 0 ? name : name.left(dot)).hasMatch();
}

// The longest prefix of `text` whose UTF-8 form has at most `bytes` bytes, never splitting a
// surrogate pair.
QString utf8Prefix(const QString &text, int bytes) {
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        // A surrogate pair is measured and taken as one step. With a limit of 4, "aé€" uses 1 + 2
        // bytes, the 3 of "€" would make 6, and the result is "aé".
        const qsizetype step = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const int size = int(text.mid(i, step).toUtf8().size());
        if (used + size > bytes)
            break;
        used += size;
        i += step;
    }
    return text.left(i);
}

} // namespace

bool AttachmentUsecases::isSupported(const QString &name) { return supportedExtensions().contains(extensionOf(name)); }

std::optional<QString> AttachmentUsecases::rejectionReason(const QString &name, qint64 sizeBytes) {
    // The extension is judged before the size, so an unsupported file gets the message about its
    // type even when it is also empty or too large.
    if (isSupported(name)) {
        if (sizeBytes > kMaxBytes)
            return QStringLiteral("That file is larger than ") + formatSize(kMaxBytes) + u'.';
        if (sizeBytes <= 0)
            return QStringLiteral("That file is empty.");
        return std::nullopt;
    }
    const QString extension = extensionOf(name);
    if (!extension.isEmpty())
        return u'.' + extension + QStringLiteral(" files cannot be opened on both platforms.");
    return QStringLiteral("That file has no extension, so nothing can open it.");
}

QString AttachmentUsecases::extensionOf(const QString &name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at the end counts as no extension ("notes."), but a leading dot does start one: ".env"
    // gives "env". Of "a.tar.gz" only "gz" is returned.
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

QString AttachmentUsecases::storedNameFor(const QString &fileName, const QString &id) {
    const QString extension = extensionOf(fileName);
    return extension.isEmpty() ? id : id + u'.' + extension;
}

QString AttachmentUsecases::directoryFor(const QString &taskId) { return QStringLiteral("attachments/") + taskId; }

QString AttachmentUsecases::shareNameFor(const QString &name, const QString &taskKey) {
    const QString trimmed = name.trimmed();
    // The dash belongs to the compared prefix, so for the key "AB-1" the name "ab-1-plan.pdf"
    // stays as it is, while "AB-12.pdf" becomes "AB-1-AB-12.pdf".
    const QString prefix = taskKey + u'-';
    if (trimmed.toLower().startsWith(prefix.toLower()))
        return trimmed;
    return prefix + trimmed;
}

QString AttachmentUsecases::zipNameFor(const QString &first, const QString &second) {
    // Each part is cut so the whole name stays far below what the archive store accepts; a
    // part without letters or digits (a name in another script) is left out.
    QStringList parts;
    for (const QString &text : {first, second}) {
        // slug() never ends in a dash, but the cut can fall right after one, and joining would
        // then double it.
        QString part = slug(text).left(kMaxZipNamePart);
        while (part.endsWith(u'-'))
            part.chop(1);
        if (!part.isEmpty())
            parts.append(part);
    }
    // With both parts empty the name is just "attachments.zip"; at the longest it is 60 + 1 + 60 +
    // 1 + 15 = 137 characters.
    parts.append(QStringLiteral("attachments.zip"));
    return parts.join(u'-');
}

QStringList AttachmentUsecases::uniqueNames(const QStringList &names, const QSet<QString> &reserved) {
    // Compared without case: unpacked on a system that ignores case, "Plan.pdf" and "plan.pdf"
    // would be one file.
    QHash<QString, int> seen;
    QSet<QString> taken;
    for (const QString &name : reserved)
        taken.insert(name.toCaseFolded());
    QStringList result;
    result.reserve(names.size());
    for (const QString &name : names) {
        const int occurrence = ++seen[name.toCaseFolded()];
        QString unique = name;
        if (occurrence > 1 || taken.contains(name.toCaseFolded())) {
            // Numbering starts at the occurrence, so a third "a.pdf" tries " (3)" first. A first
            // occurrence that clashes with a taken name is lifted to 2, so " (1)" is never given.
            int n = std::max(occurrence, 2);
            do
                unique = numbered(name, n++);
            while (taken.contains(unique.toCaseFolded()));
        }
        // Generated names are recorded as well: after two "a.pdf" have become "a.pdf" and "a
        // (2).pdf", a real "a (2).pdf" turns into "a (2) (2).pdf".
        taken.insert(unique.toCaseFolded());
        result.append(unique);
    }
    return result;
}

QString AttachmentUsecases::formatSize(qint64 bytes) {
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // Kilobytes are rounded to whole numbers, so 1536 bytes show as "2 KB" and one byte below a
    // megabyte as "1024 KB".
    if (bytes < 1024 * 1024)
        return QString::number(qRound64(double(bytes) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QString AttachmentUsecases::slug(const QString &text) {
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    // A dash is held back until the next accepted character arrives, which collapses runs and
    // leaves none at the ends: " Plan: v2!" gives "plan-v2". Accented letters count as separators
    // too.
    bool pendingDash = false;
    for (const QChar c : lower) {
        if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            if (pendingDash && !out.isEmpty())
                out.append(u'-');
            pendingDash = false;
            out.append(c);
        } else {
            pendingDash = true;
        }
    }
    return out;
}

QString AttachmentUsecases::numbered(const QString &name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString tag = QStringLiteral(" (") + QString::number(n) + u')';
    // A dot in first place does not start an extension here, unlike in extensionOf: ".env" becomes
    // ".env (2)", and "plan.pdf" becomes "plan (2).pdf".
    if (dot <= 0)
        return name + tag;
    return name.left(dot) + tag + name.mid(dot);
}

QString AttachmentUsecases::safeEntryName(const QString &name) {
    static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
    QString out;
    out.reserve(name.size());
    for (const QChar c : name)
        out.append(c.unicode() < 0x20 || c.unicode() == 0x7f || kRefused.contains(c) ? u'_' : c);
    out = out.trimmed();
    // Windows drops trailing dots and blanks, which would make "a." and "a" one file.
    while (out.endsWith(u'.') || out.endsWith(u' '))
        out.chop(1);
    // Names made of dots and blanks, such as "..", have been stripped to nothing by now.
    if (out.isEmpty())
        return QStringLiteral("file");
    // Tested after the stripping, since "CON." only then reads "CON", and before the length check,
    // so that the added "_" is counted.
    if (isReservedDeviceName(out))
        out.prepend(u'_');
    if (out.toUtf8().size() > kMaxEntryNameBytes) {
        const QString extension = extensionOf(out);
        // An extension of more than 16 characters is treated as part of the name and may be cut.
        // Otherwise 250 letters plus ".pdf" keep the 4-byte tail and 196 bytes of the stem, 200 in
        // all.
        const QString tail = extension.isEmpty() || extension.size() > 16 ? QString() : out.right(extension.size() + 1);
        const int tailBytes = int(tail.toUtf8().size());
        out = utf8Prefix(out.left(out.size() - tail.size()), kMaxEntryNameBytes - tailBytes).trimmed() + tail;
    }
    return out;
}

bool AttachmentUsecases::isSafePathSegment(const QString &id) {
    static const QRegularExpression kSegment(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return kSegment.match(id).hasMatch();
}

} // namespace tovrin
