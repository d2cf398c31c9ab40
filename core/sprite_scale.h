// How a sprite drawn at 96 pixels is shrunk to the cat's size on screen.
// The desktop draws the cat with it and the settings page's studio previews
// use the same rule (page/js/pixel-core.js, shrinkSprite), so that what the
// studio shows at 32, 48 or 64 points is what the desktop shows, pixel for
// pixel; the two are tested against one shared fixture.
//
// Plain sampling keeps one pixel in two (at 48) and drops one-pixel details:
// eyes, outline, collar. Here every output pixel looks at all the source
// pixels it covers and keeps the one that stands out most from the colour
// around it, so a one-pixel feature survives wherever it is.
#pragma once

#include <cstdint>
#include <vector>

namespace tavi {

// Straight (not premultiplied) RGBA, rows top to bottom, 4 bytes a pixel.
struct SpritePixels {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint8_t> RGBA;
};

// Scales `source` to outWidth × outHeight. Shrinking follows the rule above;
// on an axis that grows (a 2× screen) each output pixel takes the nearest
// source pixel, and at the same size the picture is returned unchanged.
// Exactly, step by step (the page repeats these steps):
//  1. Each output column x covers the source columns [x·S/D, ⌈(x+1)·S/D⌉)
//     (integer division) when D < S, else the one column ⌊(2x+1)·S/(2D)⌋;
//     rows alike. Its neighbourhood is the span from the start of the
//     previous output column's cover to the end of the next one's.
//  2. Candidates are the covered pixels with alpha at least 128. With none,
//     the covered pixel of the highest alpha is taken (first in reading
//     order).
//  3. The reference colour is the most frequent exact RGBA value among the
//     neighbourhood's pixels with alpha at least 128 (on a tie, the value
//     met first in reading order).
//  4. The candidate farthest from the reference (sum of squared channel
//     differences, alpha included) is taken; on a tie, the first in
//     reading order.
SpritePixels scaleSprite(const SpritePixels& source, int outWidth, int outHeight);

}  // namespace tavi
