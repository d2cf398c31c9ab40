/*
 * Resizes an RGBA sprite one output pixel at a time. cover maps an output index to the source span
 * it reads, and around widens that to its neighbours' spans. The neighbourhood's most frequent
 * opaque colour becomes the reference. The covered opaque pixel farthest from it by distance is
 * written, so lone details outlast their surroundings.
 */
#include "core/sprite_scale.h"

#include <cstddef>

namespace tavi {
namespace {

struct Span {
  int Start = 0;
  int End = 0;  // exclusive
};

// Shrinking reads from floor(i·from/to) to the ceiling of (i+1)·from/to, e.g. 96→64 with i=1 gives
// [1,3); otherwise it takes the centre sample, e.g. 2→4 with i=1 gives floor(6/8)=0. Products are
// computed in 64 bits.
Span cover(int i, int from, int to) {
  if (to >= from) {
    int s = static_cast<int>((static_cast<long long>(2 * i + 1) * from) / (2LL * to));
    return {s, s + 1};
  }
  int start = static_cast<int>((static_cast<long long>(i) * from) / to);
  int end = static_cast<int>((static_cast<long long>(i + 1) * from + to - 1) / to);
  return {start, end};
}

// At the first and last index the neighbourhood stops at the edge of the index's own cover.
Span around(int i, int from, int to) {
  Span own = cover(i, from, to);
  Span out = own;
  if (i > 0) out.Start = cover(i - 1, from, to).Start;
  if (i + 1 < to) out.End = cover(i + 1, from, to).End;
  return out;
}

using Pixel = std::uint32_t;  // R, G, B, A from the high byte down

Pixel at(const SpritePixels& p, int x, int y) {
  const std::uint8_t* q =
      &p.RGBA[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.Width) + static_cast<std::size_t>(x)) * 4];
  return (Pixel{q[0]} << 24) | (Pixel{q[1]} << 16) | (Pixel{q[2]} << 8) | Pixel{q[3]};
}

int alphaOf(Pixel p) { return static_cast<int>(p & 0xff); }

// Sums over all four bytes, alpha included; the result is at most 4·255² = 260100.
long distance(Pixel a, Pixel b) {
  long sum = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    long d = static_cast<long>((a >> shift) & 0xff) - static_cast<long>((b >> shift) & 0xff);
    sum += d * d;
  }
  return sum;
}

struct Tally {
  Pixel Value;
  int Count;
};

}  // namespace

SpritePixels scaleSprite(const SpritePixels& source, int outWidth, int outHeight) {
  SpritePixels out;
  // Non-positive sizes or too short a buffer give an empty 0×0 result.
  if (outWidth <= 0 || outHeight <= 0 || source.Width <= 0 || source.Height <= 0 ||
      source.RGBA.size() < static_cast<std::size_t>(source.Width) * static_cast<std::size_t>(source.Height) * 4) {
    return out;
  }
  if (outWidth == source.Width && outHeight == source.Height) return source;
  out.Width = outWidth;
  out.Height = outHeight;
  out.RGBA.assign(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 4, 0);
  // Reused across pixels so it keeps its capacity; the colour lookup is linear in the number of
  // distinct colours.
  std::vector<Tally> tallies;
  for (int y = 0; y < outHeight; ++y) {
    Span rows = cover(y, source.Height, outHeight);
    Span nearRows = around(y, source.Height, outHeight);
    for (int x = 0; x < outWidth; ++x) {
      Span cols = cover(x, source.Width, outWidth);
      Span nearCols = around(x, source.Width, outWidth);

      tallies.clear();
      for (int sy = nearRows.Start; sy < nearRows.End; ++sy) {
        for (int sx = nearCols.Start; sx < nearCols.End; ++sx) {
          Pixel p = at(source, sx, sy);
          if (alphaOf(p) < 128) continue;
          bool found = false;
          for (Tally& t : tallies) {
            if (t.Value == p) {
              ++t.Count;
              found = true;
              break;
            }
          }
          if (!found) tallies.push_back({p, 1});
        }
      }
      // Strict > keeps the first value met on a tie; with no opaque neighbour the reference stays
      // 0.
      Pixel reference = 0;
      int best = 0;
      for (const Tally& t : tallies) {
        if (t.Count > best) {
          best = t.Count;
          reference = t.Value;
        }
      }

      bool haveCandidate = false;
      Pixel chosen = 0;
      long farthest = -1;
      Pixel mostOpaque = 0;
      int highestAlpha = -1;
      for (int sy = rows.Start; sy < rows.End; ++sy) {
        for (int sx = cols.Start; sx < cols.End; ++sx) {
          Pixel p = at(source, sx, sy);
          // Counted over all covered pixels, translucent ones too, as the fallback when none
          // reaches alpha 128.
          if (alphaOf(p) > highestAlpha) {
            highestAlpha = alphaOf(p);
            mostOpaque = p;
          }
          if (alphaOf(p) < 128) continue;
          long d = distance(p, reference);
          // Starting from -1, the first opaque candidate is taken even at distance 0.
          if (d > farthest) {
            farthest = d;
            chosen = p;
            haveCandidate = true;
          }
        }
      }
      Pixel result = haveCandidate ? chosen : mostOpaque;
      std::uint8_t* o =
          &out.RGBA[(static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) + static_cast<std::size_t>(x)) *
                    4];
      o[0] = static_cast<std::uint8_t>(result >> 24);
      o[1] = static_cast<std::uint8_t>(result >> 16);
      o[2] = static_cast<std::uint8_t>(result >> 8);
      o[3] = static_cast<std::uint8_t>(result);
    }
  }
  return out;
}

}  // namespace tavi
