/*
 * Derives project keys from names, checks names and keys, and converts between task keys and their
 * parts. Derivation runs in one direction: the name is split into words, the words give a base
 * key, and a number is added only when that base is taken. Parsing and key validation share one
 * pattern, so both accept the same key shape. An engaged optional means opposite things here: from
 * validateName it is a refusal, from parseTaskKey a success.
 */
#include "features/projects/domain/project_usecases.h"

#include <QRegularExpression>
#include <QStringList>

namespace tovrin {

namespace {

constexpr qsizetype kMaxKeyLength = 6;
constexpr qsizetype kMaxNameLength = 120;
constexpr int kLastKeyNumber = 999;

// Explicit ASCII classes and no case-insensitive option: with it, PCRE matches the Kelvin sign
// (U+212A) to [A-Z], and \d may widen to other digits.
QString keyPattern() { return QStringLiteral("[A-Za-z][A-Za-z0-9]{1,5}"); }

bool isAsciiUpperLetter(QChar c) { return c >= u'A' && c <= u'Z'; }

bool isVowel(QChar c) {
    return c == u'A' || c == u'E' || c == u'I' || c == u'O' || c == u'U';
}

// The runs of A–Z in the upper-cased name; everything else separates words.
QStringList keyWords(const QString &name) {
    const QString upper = name.toUpper(); // full case mapping: ß becomes SS
    QStringList words;
    QString word;
    for (const QChar c : upper) {
        if (isAsciiUpperLetter(c)) {
            word += c;
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    // The loop stores a word only when it reaches a separator, so a name ending in a letter still
    // holds its last word here.
    if (!word.isEmpty())
        words.append(word);
    return words;
}

QString baseKey(const QStringList &words) {
    QString key;
    if (words.isEmpty()) {
        key = QStringLiteral("PRJ");
    } else if (words.size() == 1) {
        const QString &word = words.first();
        key = word.first(1);
        // The first letter is kept even when it is a vowel. WEBSITE collects W, B, S, T and is cut
        // to WBS below.
        for (const QChar c : QStringView(word).sliced(1))
            if (!isVowel(c))
                key += c;
        // Dropping vowels can leave one letter: EAU shrinks to E, so the whole word is used
        // instead.
        if (key.size() < 2)
            key = word;
        key.truncate(3);
    } else {
        // first() must not be asked for more words than there are, hence the minimum; words after
        // the sixth add no initial.
        for (const QString &word : words.first(std::min<qsizetype>(words.size(), kMaxKeyLength)))
            key += word.front();
    }
    key.truncate(kMaxKeyLength);
    // Pads to the two characters that keyPattern requires: the name "A" gives AX.
    while (key.size() < 2)
        key += u'X';
    return key;
}

} // namespace

QString ProjectUsecases::deriveKey(const QString &name, const QSet<QString> &taken) {
    const QString base = baseKey(keyWords(name));
    QSet<QString> takenUpper;
    takenUpper.reserve(taken.size());
    for (const QString &key : taken)
        takenUpper.insert(key.toUpper());
    if (!takenUpper.contains(base))
        return base;
    // The base gives up one character per digit beyond the free room: ABCDEF becomes ABCDE2, then
    // ABCD10, then ABC100.
    for (int n = 2; n <= kLastKeyNumber; ++n) {
        const QString number = QString::number(n);
        const QString candidate = base.left(kMaxKeyLength - number.size()) + number;
        if (!takenUpper.contains(candidate))
            return candidate;
    }
    return base;
}

std::optional<QString> ProjectUsecases::validateName(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("A name is required");
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, uses
    // two of the 120.
    if (trimmed.size() > kMaxNameLength)
        return QStringLiteral("At most 120 characters");
    return std::nullopt;
}

QString ProjectUsecases::taskKey(const QString &projectKey, qint64 number) {
    return projectKey.toUpper() + u'-' + QString::number(number);
}

std::optional<ParsedTaskKey> ProjectUsecases::parseTaskKey(const QString &text) {
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        u'(' + keyPattern() + QStringLiteral(")-([0-9]+)(?:-([A-Za-z0-9]{3}))?")));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern accepts a digit run of any length, so overflow shows up only here. Leading zeros
    // vanish: "TVK-007" gives 7.
    bool fits = false;
    const qint64 number = match.captured(2).toLongLong(&fits);
    if (!fits || number < 1)
        return std::nullopt;
    const QString suffix = match.captured(3);
    // The suffix group needs exactly three characters when it takes part, so an empty capture can
    // only mean that the text had no suffix.
    return ParsedTaskKey{.projectKey = match.captured(1).toUpper(),
                         .number = number,
                         .suffix = suffix.isEmpty() ? std::nullopt : std::optional<QString>(suffix.toLower())};
}

bool ProjectUsecases::isValidKey(QStringView key) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(keyPattern()));
    return pattern.match(key.toString()).hasMatch();
}

} // namespace tovrin
