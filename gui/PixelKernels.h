// Row kernels that compose premultiplied pixels (see Bitmap.h for the format), SSE2 with scalar
// forms that give the same bytes. Each processes exactly count pixels; the rows may not overlap
// except that a destination may equal a source of mixRows.
#pragma once
#include "gui/Bitmap.h"
#include "gui/Canvas.h"

#include <cstdint>

namespace gui {

// Source over destination.
void blendRow(Pixel* dst, const Pixel* src, int count);
// Source, weighted first by the constant alpha k (0..255), over destination.
void blendRowAlpha(Pixel* dst, const Pixel* src, int count, int k);
// As blendRowAlpha with k further weighted by each mask pixel's alpha.
void blendRowMasked(Pixel* dst, const Pixel* src, const Pixel* mask, int count, int k);
// dst = crossfade of a and b: amount 0 gives a, 255 gives b. The old dst is not read.
void mixRows(Pixel* dst, const Pixel* a, const Pixel* b, int count, int amount);

// One pixel of source over destination (the arithmetic of blendRow).
inline Pixel blendPixel(Pixel dst, Pixel src) {
    const int st = static_cast<int>(src >> 24);
    Pixel out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const Pixel add = shift < 24 ? (src >> shift) & 0xffu : 0u;
        out |= ((static_cast<Pixel>(div255(static_cast<int>((dst >> shift) & 0xffu) * st)) + add) & 0xffu) << shift;
    }
    return out;
}

// Bilinear weights: entry i * 32 + j for a sample i/32 across and j/32 down, four bytes for the
// top-left, top-right, bottom-left and bottom-right neighbour, summing to 255.
const std::uint8_t* bilinearWeights();

// The pixel-by-pixel forms of the kernels.
namespace scalar {
void blendRow(Pixel* dst, const Pixel* src, int count);
void blendRowAlpha(Pixel* dst, const Pixel* src, int count, int k);
void blendRowMasked(Pixel* dst, const Pixel* src, const Pixel* mask, int count, int k);
void mixRows(Pixel* dst, const Pixel* a, const Pixel* b, int count, int amount);
} // namespace scalar

} // namespace gui
