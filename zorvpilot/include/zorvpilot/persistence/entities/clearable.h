#pragma once
// An argument of copyWith that tells "not given" (std::nullopt) from an explicit null
// that clears the field (an engaged, empty optional).
#include <optional>

namespace zorv::pilot {

template <typename T>
using Clearable = std::optional<std::optional<T>>;

template <typename T>
void applyClearable(std::optional<T> &field, const Clearable<T> &change) {
    if (change)
        field = *change;
}

} // namespace zorv::pilot
