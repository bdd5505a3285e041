#pragma once

#include <cstddef>
#include <vector>

namespace kov {

// Position of the first element equal to `value`, or the all-ones value (std::size_t(-1)) when
// there is none; callers compare with `npos`.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

template <typename T>
std::size_t index_of(const std::vector<T>& values, const T& value)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value)
            return i;
    }
    return npos;
}

} // namespace kov
