#pragma once

#include <cstdint>
#include <limits>

namespace downloads {

// number × numerator / denominator without overflow, rounded to the nearest integer with
// halves away from zero. A denominator of 0, or a result outside int, gives -1.
constexpr int MulDiv(std::int64_t number, std::int64_t numerator, std::int64_t denominator)
{
    __extension__ using Wide = __int128;
    if (denominator == 0) {
        return -1;
    }
    const Wide product = static_cast<Wide>(number) * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const Wide top = product < 0 ? -product : product;
    const Wide bottom = denominator < 0 ? -static_cast<Wide>(denominator) : denominator;
    Wide magnitude = top / bottom;
    if (top % bottom * 2 >= bottom) {
        ++magnitude;
    }
    const Wide result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) {
        return -1;
    }
    return static_cast<int>(result);
}

} // namespace downloads
