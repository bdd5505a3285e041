#pragma once

/// \file
/// \brief Small helpers of the context library.
/// \ingroup kov_context

#include <cstddef>
#include <vector>

namespace Kov {

/// What index_of() gives when there is no such element: the all-ones value (std::size_t(-1));
/// callers compare with `npos`.
constexpr std::size_t npos = static_cast<std::size_t>(-1);

/// Position of the first element equal to `value`, or npos when there is none. A linear search with
/// T's operator==; pure, any thread.
template <typename T>
std::size_t index_of(const std::vector<T>& values, const T& value)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value)
            return i;
    }
    return npos;
}

} // namespace Kov
