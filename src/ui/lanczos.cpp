/*
 * Resizes images with a windowed sinc filter and builds a round logo on top of that. make_taps()
 * works out which input samples feed each output sample and with what weight; resample() applies
 * those taps along x into a middle buffer, then along y into the result. lanczos_resize() copies
 * pixels into doubles, runs both passes and rounds back to bytes once, at the end.
 * make_round_logo() calls it for the icon, for the mask and for the final square picture.
 */
#include "ui/lanczos.h"

#include <QtCore/QtMath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillfern::ui {
namespace {

constexpr double kLobes = 3.0;

double sinc(double x) {
    // The limit at zero; the division below would give NaN there.
    if (x == 0.0) return 1.0;
    x *= M_PI;
    return std::sin(x) / x;
}

// The wider sinc is the window: it falls to zero at three lobes, so cutting the filter off there
// leaves no step.
double lanczos(double x) { return (x > -kLobes && x < kLobes) ? sinc(x) * sinc(x / kLobes) : 0.0; }

// The weights apply to consecutive input samples, starting at index first.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Filter taps of every output sample along one axis.
std::vector<Taps> make_taps(int in_size, int out_size) {
    std::vector<Taps> taps(static_cast<size_t>(out_size));
    const double scale = static_cast<double>(in_size) / out_size;
    // When shrinking, the filter is widened by the scale so that every input sample contributes;
    // when enlarging, it keeps its natural width.
    const double stretch = std::max(scale, 1.0);
    const double support = kLobes * stretch;
    for (int i = 0; i < out_size; ++i) {
        const double center = (i + 0.5) * scale;
        // From 100 to 50 samples, output 25 has its center at 51 and a support of 6, so lo is 45
        // and hi is 57: twelve taps, 45 to 56. Near the borders the range is cut to the samples
        // that exist.
        const int lo = std::max(0, static_cast<int>(center - support + 0.5));
        const int hi = std::min(in_size, static_cast<int>(center + support + 0.5));
        Taps& t = taps[static_cast<size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (int j = lo; j < hi; ++j) {
            const double w = lanczos((j + 0.5 - center) / stretch);
            t.weights.push_back(w);
            sum += w;
        }
        // Makes the weights add up to 1, also where the border cut some off, so a flat area keeps
        // its value.
        if (sum != 0) {
            for (double& w : t.weights) w /= sum;
        }
    }
    return taps;
}

// One pass along x: every row of `in` (w samples wide) filtered into ow samples.
template <int Channels>
void resample_rows(const double* in, int w, int h, const std::vector<Taps>& taps, double* out, int ow) {
    for (int y = 0; y < h; ++y) {
        const double* row = in + static_cast<size_t>(y) * w * Channels;
        double* dst = out + static_cast<size_t>(y) * ow * Channels;
        for (int x = 0; x < ow; ++x) {
            const Taps& t = taps[static_cast<size_t>(x)];
            double acc[Channels] = {};
            const double* src = row + static_cast<size_t>(t.first) * Channels;
            for (size_t k = 0; k < t.weights.size(); ++k) {
                for (int c = 0; c < Channels; ++c) acc[c] += t.weights[k] * src[k * Channels + c];
            }
            for (int c = 0; c < Channels; ++c) dst[x * Channels + c] = acc[c];
        }
    }
}

// One pass along y: rows of `in` (width samples of Channels each) filtered into oh rows.
template <int Channels>
void resample_columns(const double* in, int width, const std::vector<Taps>& taps, double* out, int oh) {
    const size_t stride = static_cast<size_t>(width) * Channels;
    for (int y = 0; y < oh; ++y) {
        const Taps& t = taps[static_cast<size_t>(y)];
        double* dst = out + y * stride;
        for (size_t k = 0; k < t.weights.size(); ++k) {
            const double weight = t.weights[k];
            const double* src = in + (t.first + k) * stride;
            // Adds onto dst, so the output buffer must arrive zero-filled, as resample() provides
            // it. Walking whole rows reads memory in order.
            for (size_t i = 0; i < stride; ++i) dst[i] += weight * src[i];
        }
    }
}

// Resamples an image of `Channels` interleaved channels; the horizontal pass comes first.
template <int Channels>
std::vector<double> resample(const std::vector<double>& in, int w, int h, int ow, int oh) {
    const auto htaps = make_taps(w, ow);
    const auto vtaps = make_taps(h, oh);
    std::vector<double> mid(static_cast<size_t>(ow) * h * Channels, 0.0);
    resample_rows<Channels>(in.data(), w, h, htaps, mid.data(), ow);
    std::vector<double> out(static_cast<size_t>(ow) * oh * Channels, 0.0);
    resample_columns<Channels>(mid.data(), ow, vtaps, out.data(), oh);
    return out;
}

// The filter has negative lobes, so results can overshoot next to sharp edges and fall below 0 or
// above 255.
int clamp_byte(double v) { return std::clamp(static_cast<int>(std::lround(v)), 0, 255); }

}  // namespace

QImage lanczos_resize(const QImage& source, int width, int height) {
    if (source.isNull() || width <= 0 || height <= 0) return {};
    const int w = source.width();
    const int h = source.height();
    // Greyscale input stays greyscale in the result; any other format comes back as premultiplied
    // ARGB.
    if (source.format() == QImage::Format_Grayscale8) {
        std::vector<double> in(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            const uchar* line = source.constScanLine(y);
            for (int x = 0; x < w; ++x) in[static_cast<size_t>(y) * w + x] = line[x];
        }
        const auto out = resample<1>(in, w, h, width, height);
        QImage result(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y) {
            uchar* line = result.scanLine(y);
            for (int x = 0; x < width; ++x) line[x] = static_cast<uchar>(clamp_byte(out[static_cast<size_t>(y) * width + x]));
        }
        return result;
    }
    const QImage premul = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<double> in(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(premul.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            double* p = &in[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = qRed(line[x]);
            p[1] = qGreen(line[x]);
            p[2] = qBlue(line[x]);
            p[3] = qAlpha(line[x]);
        }
    }
    const auto out = resample<4>(in, w, h, width, height);
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double* p = &out[(static_cast<size_t>(y) * width + x) * 4];
            const int a = clamp_byte(p[3]);
            // Each channel overshoots and rounds on its own, yet a premultiplied colour may not
            // exceed its alpha, so it is capped there.
            line[x] = qRgba(std::min(clamp_byte(p[0]), a), std::min(clamp_byte(p[1]), a), std::min(clamp_byte(p[2]), a), a);
        }
    }
    return result;
}

// Returns a null image for a null icon or when either side is 4 or less. The result is a square
// with the shorter inner side, so 40 x 40 gives 36 x 36.
QImage make_round_logo(const QImage& icon, int width, int height) {
    const int inner_w = width - 4;
    const int inner_h = height - 4;
    if (icon.isNull() || inner_w <= 0 || inner_h <= 0) return {};
    const QImage fitted = lanczos_resize(icon, inner_w, inner_h);
    const int size = std::min(inner_w, inner_h);

    // Mask at twice the size: a hard-edged disc in the box (2, 2)-(2s - 2, 2s - 2).
    const int big = 2 * size;
    QImage mask(big, big, QImage::Format_Grayscale8);
    mask.fill(0);
    // For a size of 36 the mask is 72 wide, with its center at 36 and a radius of 34, so the disc
    // spans 2 to 70.
    const double center = big / 2.0;
    const double radius = (big - 4) / 2.0;
    for (int y = 0; y < big; ++y) {
        uchar* line = mask.scanLine(y);
        for (int x = 0; x < big; ++x) {
            const double dx = x + 0.5 - center;
            const double dy = y + 0.5 - center;
            if (dx * dx + dy * dy <= radius * radius) line[x] = 255;
        }
    }
    const QImage smooth_mask = lanczos_resize(mask, size, size);
    // The conversion divides the alpha back out and fixes the byte order as R, G, B, A, which the
    // byte-wise loop below relies on.
    const QImage picture = lanczos_resize(fitted, size, size).convertToFormat(QImage::Format_RGBA8888);

    QImage result(size, size, QImage::Format_RGBA8888);
    for (int y = 0; y < size; ++y) {
        const uchar* m = smooth_mask.constScanLine(y);
        const uchar* src = picture.constScanLine(y);
        uchar* dst = result.scanLine(y);
        for (int x = 0; x < size; ++x) {
            // Adding 127 before the division rounds to the nearest value: 200 under a mask of 128
            // gives 25727 / 255, which is 100.
            for (int c = 0; c < 4; ++c) dst[x * 4 + c] = static_cast<uchar>((src[x * 4 + c] * m[x] + 127) / 255);
        }
    }
    return result;
}

}  // namespace quillfern::ui
