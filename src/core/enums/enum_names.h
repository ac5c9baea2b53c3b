#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <concepts>
#include <optional>
#include <string_view>

namespace tovrin {

// Each enum stored or sent by name specialises EnumNames with its type name and its value names
// in declaration order (the enumerators are numbered 0, 1, 2, … in that order).
template <class E> struct EnumNames;

template <class E>
concept NamedEnum = requires {
    { EnumNames<E>::typeName } -> std::convertible_to<std::string_view>;
    EnumNames<E>::names.size();
};

template <NamedEnum E> constexpr auto enumValues() {
    std::array<E, EnumNames<E>::names.size()> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<E>(i);
    return values;
}

// The stored and sent form: the value's name exactly, case included ("inProgress").
template <NamedEnum E> QString enumName(E value) {
    const std::string_view name = EnumNames<E>::names[static_cast<size_t>(value)];
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The text form: the enum's name, "." and the value's name ("TaskStatus.inProgress").
template <NamedEnum E> QString enumText(E value) {
    const std::string_view type = EnumNames<E>::typeName;
    return QString::fromLatin1(type.data(), qsizetype(type.size())) + u'.' + enumName(value);
}

// Exact, case-sensitive lookup by stored name; nothing for a name outside the values.
template <NamedEnum E> std::optional<E> enumFromName(QStringView name) {
    const auto &names = EnumNames<E>::names;
    for (size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1StringView(names[i].data(), qsizetype(names[i].size())))
            return static_cast<E>(i);
    return std::nullopt;
}

} // namespace tovrin
