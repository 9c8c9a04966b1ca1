// Image decoders. A bitmap loads itself through the registered factories; the PNG reader is the
// one registered at start-up.
#pragma once
#include "gui/Bitmap.h"

#include <istream>
#include <memory>
#include <vector>

namespace gui {

// A decoder of one image into one bitmap.
class BitmapFiler {
public:
    virtual ~BitmapFiler() = default;
    // Throws EBitmap.
    virtual void decode(std::istream& stream) = 0;
};

class BitmapFilerFactory {
public:
    virtual ~BitmapFilerFactory() = default;
    // A new decoder when the stream holds this factory's format, else null. May read from the
    // stream; the caller restores its position.
    virtual std::unique_ptr<BitmapFiler> createFiler(Bitmap& bitmap, std::istream& stream) = 0;
};

// The factories in registration order.
const std::vector<BitmapFilerFactory*>& bitmapFilerFactories();

// 8-bit RGB or RGBA, not interlaced.
class PNGFilerFactory : public BitmapFilerFactory {
public:
    std::unique_ptr<BitmapFiler> createFiler(Bitmap& bitmap, std::istream& stream) override;
};

// Multiplies every PNG gamma exponent (1.0 by default).
void setPngGammaFactor(float factor);
// The largest width and height the PNG reader accepts (and at most 4096 x 4096 pixels in all).
constexpr int kMaxImageSide = 16384;

} // namespace gui
