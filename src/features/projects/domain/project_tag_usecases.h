#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <concepts>
#include <optional>
#include <ranges>

namespace tovrin {

// A tag the catalog is seeded with; its catalog id is its name.
struct StarterTag {
    QString name{};
    QString label{};
    quint32 colorValue = 0;
};

// Any collection of tag names: a list, a set, a vector.
template <class R>
concept TagNameRange = std::ranges::input_range<R> && std::convertible_to<std::ranges::range_reference_t<R>, QString>;

// Pure rules of project tags. Names are compared by UTF-16 code units, never by locale.
class ProjectTagUsecases {
public:
    // office, business, solo: they lead every offered tag list, in this order.
    static const QList<StarterTag> &starterTags();
    // Colours of every other tag, picked by the name.
    static constexpr std::array<quint32, 6> kPalette{0xFF0EA5E9, 0xFFF59E0B, 0xFFEC4899,
                                                     0xFF14B8A6, 0xFF6366F1, 0xFF84CC16};

    // Trimmed and lower-cased.
    static QString normalize(const QString &name);
    // The refusal of a rename to a name that is taken, with the name as the user typed it.
    static QString alreadyExists(const QString &typedName);
    // "Enter a project tag", "Use 30 characters or fewer", or nothing; checks the normalised name.
    static std::optional<QString> validate(const QString &name);

    // The names that pass validate, normalised, duplicates dropped, in first-seen order.
    static QStringList sanitize(const QStringList &names);
    template <TagNameRange R> static QStringList sanitize(const R &names) { return sanitize(toList(names)); }

    // A starter's own colour, else the palette entry at the sum of the normalised name's code
    // units modulo 6; depends only on the normalised name.
    static quint32 colorValue(const QString &name);
    // The stored colour, unless its alpha byte is 0, which stands for the colour of the name.
    static quint32 effectiveColorValue(const QString &name, quint32 stored);

    // The name with its first character upper-cased ("side project" → "Side project").
    static QString label(const QString &name);

    // The tags to offer: the three starters, used or not, then the other valid names ascending.
    static QStringList availableFrom(const QStringList &names);
    template <TagNameRange R> static QStringList availableFrom(const R &names) { return availableFrom(toList(names)); }

    // A project's valid tags in display order: its starters in starter order, then the rest ascending.
    static QStringList sorted(const QStringList &names);
    template <TagNameRange R> static QStringList sorted(const R &names) { return sorted(toList(names)); }

    // Any-of: an empty filter passes every project; otherwise one shared name is enough.
    // Both sides hold normalised names and are compared exactly.
    template <TagNameRange F, TagNameRange P> static bool matches(const F &filter, const P &projectTags) {
        if (std::ranges::begin(filter) == std::ranges::end(filter))
            return true;
        for (const auto &tag : projectTags)
            if (std::ranges::find(filter, QString(tag)) != std::ranges::end(filter))
                return true;
        return false;
    }

    ProjectTagUsecases() = delete;

private:
    template <TagNameRange R> static QStringList toList(const R &names) {
        QStringList list;
        for (const auto &name : names)
            list.append(QString(name));
        return list;
    }
};

} // namespace tovrin
