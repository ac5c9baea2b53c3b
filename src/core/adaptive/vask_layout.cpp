/*
 * Maps window widths to size classes and content kinds to maximum widths.
 */
#include "core/adaptive/vask_layout.h"

#include <cmath>

namespace tovrin {

VaskLayoutSize::Value VaskLayoutSize::forWidth(double width) {
    // NaN fails both comparisons, so without its own test it would become Expanded.
    if (std::isnan(width) || width < mediumFrom)
        return Compact;
    return width < expandedFrom ? Medium : Expanded;
}

double VaskContentWidth::maxWidthOf(Value value) {
    switch (value) {
    case Reading:
        return 760;
    case Working:
        return 960;
    case Grid:
        return 1280;
    }
    return 960;
}

} // namespace tovrin
