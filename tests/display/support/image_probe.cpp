/*
 * Measures colours in image files on disk through raylib's image functions. Each probe loads its
 * file afresh, reads pixels and unloads it on return, so no state is kept between calls. An image
 * that cannot be loaded gives a negative result, which a real measurement does not produce.
 */
#include "display/support/image_probe.h"

#include <cstdlib>

#include "raylib.h"

namespace {

// Owns the pixel data for one probe, also on early returns. It must not be copied, as both copies
// would unload the same data.
struct Loaded {
    Image image;
    explicit Loaded(const std::string& path) : image(LoadImage(path.c_str())) {}
    ~Loaded() { UnloadImage(image); }
    bool ok() const { return image.data != nullptr; }
};

bool near(Color c, Rgb want, int tol) {
    // The channels are promoted to int before subtracting, so a difference below zero does not
    // wrap.
    return std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
}

}  // namespace

int countPixelsNear(const std::string& png, Region region, Rgb colour, int tol) {
    Loaded img(png);
    if (!img.ok()) return -1;
    int count = 0;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x)
            if (near(GetImageColor(img.image, x, y), colour, tol)) ++count;
    return count;
}

int rightmostPixelNear(const std::string& png, Region region, Rgb colour, int tol) {
    Loaded img(png);
    if (!img.ok()) return -1;
    int best = -1;
    for (int y = region.y0; y < region.y1; ++y)
        for (int x = region.x0; x < region.x1; ++x)
            if (x > best && near(GetImageColor(img.image, x, y), colour, tol)) best = x;
    return best;
}

double meanDifference(const std::string& a, const std::string& b, Region region) {
    Loaded ia(a), ib(b);
    if (!ia.ok() || !ib.ok()) return -1.0;
    double sum = 0.0;
    long n = 0;
    // Samples every second column and row, about a quarter of the pixels. Three channels count per
    // sample, so the mean lies in 0 to 255; an empty region gives 0.
    for (int y = region.y0; y < region.y1; y += 2)
        for (int x = region.x0; x < region.x1; x += 2) {
            Color ca = GetImageColor(ia.image, x, y), cb = GetImageColor(ib.image, x, y);
            sum += std::abs(ca.r - cb.r) + std::abs(ca.g - cb.g) + std::abs(ca.b - cb.b);
            n += 3;
        }
    return n > 0 ? sum / static_cast<double>(n) : 0.0;
}

Rgb pixelAt(const std::string& png, int x, int y) {
    Loaded img(png);
    if (!img.ok()) return Rgb{-1, -1, -1};
    Color c = GetImageColor(img.image, x, y);
    return Rgb{c.r, c.g, c.b};
}
