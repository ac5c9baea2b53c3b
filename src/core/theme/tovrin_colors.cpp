/*
 * Defines the light and dark sets of extra theme colours and blends between two sets. Both lerp
 * methods end in lerpColor, which treats red, green, blue and alpha separately.
 */
#include "core/theme/tovrin_colors.h"

namespace tovrin {
namespace {

// Values read as 0xAARRGGBB. fromRgba keeps the alpha, whereas the plain QColor(QRgb) constructor
// would make 0x14FFFFFF opaque white.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The cast drops the fraction: 16 to 245 at 0.5 is 130.5, so 130. The bounds matter when t leaves
// 0 to 1: 200 to 255 at 1.2 is 266, held at 255.
int lerpChannel(int from, int to, qreal t) { return qBound(0, int(from + (to - from) * t), 255); }

} // namespace

// Values are matched to the struct's fields by position, so reordering the fields means reordering
// both sets.
TovrinColors TovrinColors::light() {
    return {argb(0xFF10B981), argb(0xFFF59E0B), argb(0xFF4D8DFF), argb(0xFFEF4444), argb(0xFF61646E),
            argb(0xB3FFFFFF), argb(0x40FFFFFF), argb(0xFFE9EBF0), argb(0xFFF8F9FB)};
}

TovrinColors TovrinColors::dark() {
    return {argb(0xFF10B981), argb(0xFFF59E0B), argb(0xFF4D8DFF), argb(0xFFFF8A80), argb(0xFF9A9AA4),
            argb(0x14FFFFFF), argb(0x24FFFFFF), argb(0xFF1B1B21), argb(0xFF26262E)};
}

QColor lerpColor(const QColor &from, const QColor &to, qreal t) {
    return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                  lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

TovrinColors TovrinColors::lerp(const TovrinColors &other, qreal t) const {
    return {lerpColor(success, other.success, t),         lerpColor(warning, other.warning, t),
            lerpColor(info, other.info, t),               lerpColor(danger, other.danger, t),
            lerpColor(muted, other.muted, t),             lerpColor(glassFill, other.glassFill, t),
            lerpColor(glassBorder, other.glassBorder, t), lerpColor(skeletonBase, other.skeletonBase, t),
            lerpColor(skeletonHighlight, other.skeletonHighlight, t)};
}

TovrinColors TovrinColors::lerp(const QVariant &other, qreal t) const {
    if (other.metaType() != QMetaType::fromType<TovrinColors>())
        return *this;
    return lerp(other.value<TovrinColors>(), t);
}

} // namespace tovrin
