/*
 * Turns doubles into integers and text with plain functions that keep no state.
 */
#include "common/numbers.h"

#include <QtCore/QLocale>

#include <cmath>

namespace quillfern {

int round_half_even(double value) {
    const double floor_v = std::floor(value);
    const double diff = value - floor_v;
    if (diff > 0.5) return static_cast<int>(floor_v) + 1;
    if (diff < 0.5) return static_cast<int>(floor_v);
    // An exact half goes to the even neighbour: -2.5 has floor -3, which is odd, so it becomes -2.
    const auto f = static_cast<long long>(floor_v);
    return static_cast<int>(f % 2 == 0 ? f : f + 1);
}

QString float_text(double value) {
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 96 becomes "96.0"; exponent forms, infinities and NaN stay unchanged.
    if (std::isfinite(value) && !text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
    return text;
}

}  // namespace quillfern
