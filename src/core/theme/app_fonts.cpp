/*
 * Loads the bundled font files once, collects the family names they declare, then checks that each
 * family the screens ask for is either declared or has a substitute. Both kinds of failure are
 * logged and lower the one result, which later calls return again.
 */
#include "core/theme/app_fonts.h"

#include "core/utils/app_logger.h"

#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>

namespace tovrin {

bool registerAppFonts() {
    static bool done = false;
    static bool allLoaded = true;
    if (done)
        return allLoaded;
    // Set before loading, so a failed first run is not retried either.
    done = true;

    QStringList declared;
    QDirIterator it(QStringLiteral(":/assets/fonts"), {QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const int id = QFontDatabase::addApplicationFont(path);
        if (id < 0) {
            AppLogger::warn(QStringLiteral("Could not load the font ") + path);
            allLoaded = false;
            continue;
        }
        declared += QFontDatabase::applicationFontFamilies(id);
    }
    // The display font's files declare "Plus Jakarta Sans"; screens ask for "PlusJakartaSans".
    if (declared.contains(QStringLiteral("Plus Jakarta Sans")))
        QFont::insertSubstitution(kDisplayFontFamily, QStringLiteral("Plus Jakarta Sans"));
    for (const QString &family : {kDisplayFontFamily, kTextFontFamily, kIconFontFamily, kOutlinedIconFontFamily}) {
        // QFont::substitute returns the name itself when no substitution exists. The display
        // family passes through the substitution inserted above, not through the declared names.
        if (!declared.contains(family) && QFont::substitute(family) == family) {
            AppLogger::warn(QStringLiteral("The font family ") + family + QStringLiteral(" is not bundled"));
            allLoaded = false;
        }
    }
    return allLoaded;
}

} // namespace tovrin
