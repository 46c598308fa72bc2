#pragma once

#include <QtCore/QString>

namespace quillfern {

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, 87.5 -> 88).
int round_half_even(double value);

// Shortest text that reads back as the same double, always with a decimal point ("96.0", "1.25").
QString float_text(double value);

// floor(a / b) for integers, rounding toward minus infinity also for negative a.
constexpr int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace quillfern
