#pragma once

#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace tovrin {

// A task key as the user typed or found it: "TVK-12" or "TVK-12-a1b".
struct ParsedTaskKey {
    // Upper case.
    QString projectKey{};
    qint64 number = 0;
    // Lower case; absent when the text had none.
    std::optional<QString> suffix{};

    bool operator==(const ParsedTaskKey &) const = default;
};

// Pure rules of project keys, names and task keys.
class ProjectUsecases {
public:
    // A key of 2 to 6 characters from the name's words: vowels dropped from a single word,
    // initials of several, "PRJ" when the name has no letter A–Z. A key already in `taken`
    // (compared upper-cased) gets a number: WBS2, WBS3, … cutting the base so the whole stays
    // at 6; when even 999 is taken the base key comes back and its insert fails on the unique
    // key.
    static QString deriveKey(const QString &name, const QSet<QString> &taken = {});

    // "A name is required", "At most 120 characters", or nothing.
    static std::optional<QString> validateName(const QString &name);

    // The short task key: the project key upper-cased, "-", the number ("TVK-12").
    static QString taskKey(const QString &projectKey, qint64 number);

    // Letters and digits are ASCII only: look-alikes such as the Kelvin sign or Arabic-Indic
    // digits never match. Nothing for a number below 1 or beyond 64 bits.
    static std::optional<ParsedTaskKey> parseTaskKey(const QString &text);

    // Whether a stored or synced key has a key's shape (a letter, then 1 to 5 letters or digits,
    // ASCII only, either case), so it is safe to build names from.
    static bool isValidKey(QStringView key);

    ProjectUsecases() = delete;
};

} // namespace tovrin
