#pragma once

#include <optional>

namespace tovrin::detail {

// One optional field of a record copy: cleared when asked to, replaced when a value is given,
// else kept. The clear flag wins over a value given beside it.
template <class T> void applyOptionalChange(std::optional<T> &field, const std::optional<T> &value, bool clear) {
    if (clear)
        field = std::nullopt;
    else if (value)
        field = value;
}

} // namespace tovrin::detail
