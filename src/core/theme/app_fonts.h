#pragma once

#include <QString>

namespace tovrin {

// Family names of the bundled fonts, as the screens ask for them.
inline const QString kDisplayFontFamily = QStringLiteral("PlusJakartaSans");
inline const QString kTextFontFamily = QStringLiteral("Inter");
inline const QString kIconFontFamily = QStringLiteral("Material Icons");
inline const QString kOutlinedIconFontFamily = QStringLiteral("Material Icons Outlined");

// Loads every font under ":/assets/fonts/" into the application's font database. Call once at
// start, after the QGuiApplication exists and before the first view loads; later calls do
// nothing. Returns false (after a warning each) when a font file did not load, in which case Qt
// falls back to a system font for that family.
bool registerAppFonts();

} // namespace tovrin
