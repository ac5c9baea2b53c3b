/*
 * Supplies an attachment row with its size text, passed on from the domain rules, and with an icon
 * name looked up by file extension.
 */
#include "features/tasks/presentation/attachment_format.h"

#include "features/tasks/domain/attachment_usecases.h"
#include "features/tasks/domain/task_attachment.h"

namespace tovrin {

QString AttachmentFormat::formatSize(qint64 bytes) { return AttachmentUsecases::formatSize(bytes); }

QString AttachmentFormat::iconFor(const QString &fileName) {
    struct Kind {
        QStringList extensions;
        const char *icon;
    };
    // Built on the first call and kept for later ones.
    static const QList<Kind> kKinds{
        {{QStringLiteral("pdf")}, "picture_as_pdf"},
        {{QStringLiteral("doc"), QStringLiteral("rtf"), QStringLiteral("txt"), QStringLiteral("xml"), QStringLiteral("htm"),
          QStringLiteral("html")},
         "description"},
        {{QStringLiteral("xls")}, "table_chart"},
        {{QStringLiteral("ppt")}, "slideshow"},
        {{QStringLiteral("zip"), QStringLiteral("tar"), QStringLiteral("gz"), QStringLiteral("gzip"), QStringLiteral("tgz")},
         "archive"},
        {{QStringLiteral("mp3"), QStringLiteral("wav")}, "audiotrack"},
        {{QStringLiteral("mp4"), QStringLiteral("avi"), QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("3gp"),
          QStringLiteral("wmv"), QStringLiteral("wm")},
         "movie"},
    };
    const QString extension = AttachmentUsecases::extensionOf(fileName);
    for (const Kind &kind : kKinds) {
        // Extensions are compared as whole strings with exact case, so the table relies on the
        // form that extensionOf() returns: "tgz" gives "archive".
        if (kind.extensions.contains(extension))
            return QString::fromLatin1(kind.icon);
    }
    // A temporary attachment with just the name asks the domain's own image test, so image
    // extensions need no second list here.
    if (TaskAttachment({.fileName = fileName}).isImage())
        return QStringLiteral("image");
    return QStringLiteral("insert_drive_file");
}

} // namespace tovrin
