#pragma once
// Currency: a fixed-point number with four decimals held as a 64-bit integer
// scaled by 10,000, so money values keep every digit exactly.

#include <compare>
#include <cstdint>

struct Currency {
    int64_t Scaled = 0;  // value * 10,000

    static constexpr Currency FromScaled(int64_t scaled) { return Currency{scaled}; }
    static constexpr Currency FromInt(int64_t units) { return Currency{units * 10000}; }
    // Rounds the value's 15-digit decimal form half away from zero to four
    // decimals (so 0.00005 becomes 0.0001). Throws EConvertError when out of range.
    static Currency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(Scaled) / 10000.0; }

    friend constexpr auto operator<=>(Currency, Currency) = default;
};
