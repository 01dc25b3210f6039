#pragma once
// Reads screenshots without pulling raylib's names into tests that use Xlib.

#include <cstdint>
#include <string>

struct Rgb {
    int r, g, b;
};

struct Region {
    int x0, y0, x1, y1;  // pixels, x1 and y1 excluded
};

// Pixels of the region within tol of colour in every channel; -1 when the image cannot be read.
int countPixelsNear(const std::string& png, Region region, Rgb colour, int tol);
// The rightmost x in the region holding such a pixel; -1 when there is none.
int rightmostPixelNear(const std::string& png, Region region, Rgb colour, int tol);
// Mean absolute channel difference of two screenshots over a region.
double meanDifference(const std::string& a, const std::string& b, Region region);
// The colour at one pixel.
Rgb pixelAt(const std::string& png, int x, int y);
