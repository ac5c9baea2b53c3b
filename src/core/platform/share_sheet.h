#pragma once

#include "core/providers/provider_container.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tovrin {

// One file handed to the share sheet.
struct SharedFile {
    QString path;
    // "text/plain", "application/zip", …
    QString mimeType;
};

// Where files and texts leave the program. `origin` is the global rectangle of the pressed
// control, where the sheet opens from. Tests use a fake.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // True when the sheet was offered the files; closing it without a choice still counts.
    virtual QCoro::Task<bool> shareFiles(QList<SharedFile> files, QString subject, std::optional<QRectF> origin) = 0;
    virtual QCoro::Task<bool> shareText(QString text, QString subject, std::optional<QRectF> origin) = 0;
};

// The program's share sheet; by default a DesktopShareSheet that no view shows until the start-up
// installs the same instance in the QML engine (DesktopShareSheet::installFor).
extern const Provider<ShareSheet> shareSheetProvider;

} // namespace tovrin
