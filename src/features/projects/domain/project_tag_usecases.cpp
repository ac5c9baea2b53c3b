/*
 * Normalises, checks, colours and orders project tag names without touching storage. Raw names
 * pass through sanitize before displayOrder, which relies on them being normalised and free of
 * duplicates. The starter list drives both the ordering and the colour lookup.
 */
#include "features/projects/domain/project_tag_usecases.h"

#include <algorithm>

namespace tovrin {

namespace {

// Counted in UTF-16 code units after trimming, so an emoji stored as a surrogate pair uses two.
constexpr qsizetype kMaxTagLength = 30;

// The returned pointer stays valid because the starter list is a static that is never modified.
const StarterTag *findStarter(const QString &normalizedName) {
    for (const StarterTag &starter : ProjectTagUsecases::starterTags())
        if (starter.name == normalizedName)
            return &starter;
    return nullptr;
}

// Starters first in starter order, then the rest by code units (QString's operator<).
QStringList displayOrder(const QStringList &names) {
    // For zoo, solo, art, office the result is office, solo, art, zoo.
    QStringList ordered;
    for (const StarterTag &starter : ProjectTagUsecases::starterTags())
        if (names.contains(starter.name))
            ordered.append(starter.name);
    QStringList rest;
    for (const QString &name : names)
        if (!findStarter(name))
            rest.append(name);
    std::sort(rest.begin(), rest.end());
    return ordered + rest;
}

} // namespace

const QList<StarterTag> &ProjectTagUsecases::starterTags() {
    static const QList<StarterTag> starters{
        {QStringLiteral("office"), QStringLiteral("Office"), 0xFF2563EB},
        {QStringLiteral("business"), QStringLiteral("Business"), 0xFF8B5CF6},
        {QStringLiteral("solo"), QStringLiteral("Solo"), 0xFF10B981},
    };
    return starters;
}

QString ProjectTagUsecases::alreadyExists(const QString &typedName) {
    return QStringLiteral("A tag called \"") + typedName + QStringLiteral("\" already exists");
}

QString ProjectTagUsecases::normalize(const QString &name) { return name.trimmed().toLower(); }

std::optional<QString> ProjectTagUsecases::validate(const QString &name) {
    const QString normalized = normalize(name);
    if (normalized.isEmpty())
        return QStringLiteral("Enter a project tag");
    if (normalized.size() > kMaxTagLength)
        return QStringLiteral("Use 30 characters or fewer");
    return std::nullopt;
}

QStringList ProjectTagUsecases::sanitize(const QStringList &names) {
    QStringList result;
    for (const QString &name : names) {
        if (validate(name))
            continue;
        // Comparing normalised forms makes " Solo " and "solo" one entry; blank or overlong names
        // were skipped above.
        const QString normalized = normalize(name);
        if (!result.contains(normalized))
            result.append(normalized);
    }
    return result;
}

quint32 ProjectTagUsecases::colorValue(const QString &name) {
    const QString normalized = normalize(name);
    if (const StarterTag *starter = findStarter(normalized))
        return starter->colorValue;
    // For "ab" the sum is 97 + 98 = 195, and 195 % 6 = 3 picks 0xFF14B8A6. "ba" gets the same
    // colour, since order does not count. Reordering or resizing the palette would recolour
    // existing tags.
    quint64 sum = 0;
    for (const QChar unit : normalized)
        sum += unit.unicode();
    return kPalette[sum % kPalette.size()];
}

quint32 ProjectTagUsecases::effectiveColorValue(const QString &name, quint32 stored) {
    // Only a fully zero alpha byte triggers the lookup: 0x002563EB is replaced, 0x012563EB is
    // kept.
    return (stored & 0xFF000000u) == 0 ? colorValue(name) : stored;
}

QString ProjectTagUsecases::label(const QString &name) {
    if (name.isEmpty())
        return name;
    // The first character may be a surrogate pair.
    const qsizetype first = name.front().isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // A lone high surrogate counts as one unit, which keeps first() within the string.
    // Upper-casing may lengthen the text, as "ß" becomes "SS".
    return name.first(first).toUpper() + name.sliced(first);
}

QStringList ProjectTagUsecases::availableFrom(const QStringList &names) {
    QStringList all;
    for (const StarterTag &starter : starterTags())
        all.append(starter.name);
    // The list already holds the starters, so a starter among the names is not added twice.
    for (const QString &name : sanitize(names))
        if (!all.contains(name))
            all.append(name);
    return displayOrder(all);
}

// Sanitising must come first, because displayOrder would treat "Solo" as an ordinary tag.
QStringList ProjectTagUsecases::sorted(const QStringList &names) { return displayOrder(sanitize(names)); }

} // namespace tovrin
