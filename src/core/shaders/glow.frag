#version 440
// A soft glow of `color` around a rounded rectangle inset by `spread` on every side of the item,
// fading out over `spread` pixels.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 itemSize;
    float spread;
    float radius;
    vec4 color;
};

void main() {
    vec2 half_ = itemSize * 0.5;
    vec2 box = max(half_ - vec2(spread), vec2(0.0));
    float r = min(radius, min(box.x, box.y));
    vec2 q = abs(qt_TexCoord0 * itemSize - half_) - (box - vec2(r));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
    float t = clamp(d / max(spread, 1.0), 0.0, 1.0);
    float a = (1.0 - t) * (1.0 - t);
    fragColor = color * a * qt_Opacity;
}
