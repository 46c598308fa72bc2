#pragma once

#include <QtGui/QImage>

namespace quillfern::ui {

// Separable Lanczos-3 resampling. Colour images are filtered with premultiplied alpha so
// transparent pixels do not bleed their colour; 8-bit greyscale images (masks) channel-wise.
QImage lanczos_resize(const QImage& source, int width, int height);

// The header logo: the icon scaled into (w - 4) x (h - 4), cut to a circle by a mask drawn at
// twice the size and reduced with the same filter, so the edge comes out smooth. Every channel,
// alpha included, is weighted by the mask. Returned as a straight-alpha RGBA image.
QImage make_round_logo(const QImage& icon, int width, int height);

}  // namespace quillfern::ui
