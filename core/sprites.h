// The cat's sprite sheet: sprite i is the picture "cat<i>.png", from the
// bundle or the studio. What each number shows, for the code that picks one.
#pragma once

#include <cstddef>

namespace tavi {

// Sprites the cat is drawn with: 0 to 19.
inline constexpr std::size_t kCatSprites = 20;
// The studio may store one more, which the cat never shows.
inline constexpr std::size_t kStudioSpritesMost = kCatSprites + 1;

// 0 to 3: the walking cycle.
inline constexpr int kFirstWalkingSprite = 0;
inline constexpr int kWalkingSprites = 4;
inline constexpr int kRestingSprite = 4;
inline constexpr int kGroomSprite = 5;
// Asleep; also the cat in focus mode.
inline constexpr int kSleepSprite = 6;
inline constexpr int kStretchSprite = 7;
// In mid-pounce (also after the butterfly).
inline constexpr int kPounceSprite = 8;
inline constexpr int kRollSprite = 10;
inline constexpr int kTailSprite = 11;
// Being petted; also reading a note.
inline constexpr int kPettedSprite = 12;
// The first moments of a sleep.
inline constexpr int kDozingSprite = 13;
inline constexpr int kFallingSprite = 14;
inline constexpr int kPeekSprite = 15;
// Toys, drawn in the toy's own window.
inline constexpr int kYarnSprite = 16;
inline constexpr int kButterflySprite = 17;
// In the box, the two pictures it switches between (it starts with the first).
inline constexpr int kBoxSprite = 19;
inline constexpr int kBoxOtherSprite = 18;

// Sides in points: the toy's window, and the toys drawn in it.
inline constexpr int kToySide = 32;
inline constexpr int kYarnSide = 28;
inline constexpr int kButterflySide = 26;

}  // namespace tavi
