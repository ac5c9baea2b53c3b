#pragma once

#include <QColor>
#include <QMetaType>
#include <QVariant>

namespace tovrin {

// The theme's extra colours: status colours, glass tones and loading placeholder tones.
struct TovrinColors {
    QColor success;
    QColor warning;
    QColor info;
    QColor danger;
    QColor muted;
    QColor glassFill;
    QColor glassBorder;
    QColor skeletonBase;
    QColor skeletonHighlight;

    static TovrinColors light();
    static TovrinColors dark();

    // Each colour t of the way from this value's to `other`'s, channel by channel as Qt's
    // animations interpolate colours (0 gives this value, 1 gives `other`).
    TovrinColors lerp(const TovrinColors &other, qreal t) const;
    // The same for a theme extension of any type; another type gives this value unchanged.
    TovrinColors lerp(const QVariant &other, qreal t) const;

    friend bool operator==(const TovrinColors &, const TovrinColors &) = default;
};

// One colour channel by channel, as QVariantAnimation does it.
QColor lerpColor(const QColor &from, const QColor &to, qreal t);

} // namespace tovrin

Q_DECLARE_METATYPE(tovrin::TovrinColors)
