/*
 * Checks that bytes begin with a well-formed PNG and reads its width and height without inflating
 * any pixel data. readPngSize walks the chunks through readChunk, which bounds-checks each length
 * and verifies each chunk's CRC with pngCrc32, using a table that makeCrcTable builds at compile
 * time. The header's fields are then checked against the PNG rules. A palette image is accepted
 * only once a valid PLTE chunk turns up before any tRNS, IDAT or IEND.
 */
#include "studio/png.h"

#include <array>
#include <cstddef>

namespace tavi {
namespace {

// Each entry is the CRC of one byte value after eight shift-and-xor steps; being constexpr,
// kCrcTable costs nothing at run time.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);

// The unsigned char casts keep bytes of 0x80 and above from sign-extending; bytes 00 00 00 60 give
// 96. Callers must ensure four bytes exist from `at`.
std::uint32_t bigEndian(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

struct Chunk {
  std::string_view type;
  std::string_view data;
};

// The chunk at `at` with a correct checksum; `at` moves past it.
std::optional<Chunk> readChunk(std::string_view bytes, std::size_t& at) {
  // Twelve bytes is the smallest chunk (length, type, CRC, no data); subtracting from size instead
  // of adding to `at` cannot overflow, since `at` only ever advances past whole chunks.
  if (bytes.size() - at < 12) return std::nullopt;
  std::uint32_t length = bigEndian(bytes, at);
  // PNG forbids lengths above 2^31−1; the second test keeps the CRC read inside the bytes, so a
  // 13-byte chunk needs 25 bytes from `at`.
  if (length > 0x7FFFFFFFu || length > bytes.size() - at - 12) return std::nullopt;
  std::string_view typeAndData = bytes.substr(at + 4, 4 + length);
  // The CRC covers the type and data but not the length field.
  if (pngCrc32(typeAndData) != bigEndian(bytes, at + 8 + length)) return std::nullopt;
  at += 12 + length;
  return Chunk{typeAndData.substr(0, 4), typeAndData.substr(4)};
}

// The depths PNG allows per colour type; palette type 3 cannot be 16-bit, and unknown types fail.
bool validDepth(int colourType, int depth) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

}  // namespace

std::uint32_t pngCrc32(std::string_view bytes, std::uint32_t crc) {
  crc = ~crc;
  for (char ch : bytes) crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::optional<PngSize> readPngSize(std::string_view bytes) {
  // substr on shorter input yields a shorter view, so a truncated signature simply mismatches.
  if (bytes.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  std::size_t at = kSignature.size();
  auto header = readChunk(bytes, at);
  // IHDR must come first with exactly 13 bytes: width, height, depth, colour type, compression,
  // filter, interlace.
  if (!header || header->type != "IHDR" || header->data.size() != 13) return std::nullopt;
  std::string_view d = header->data;
  PngSize size{bigEndian(d, 0), bigEndian(d, 4)};
  int depth = static_cast<unsigned char>(d[8]);
  int colourType = static_cast<unsigned char>(d[9]);
  int compression = static_cast<unsigned char>(d[10]);
  int filter = static_cast<unsigned char>(d[11]);
  int interlace = static_cast<unsigned char>(d[12]);
  if (size.Width == 0 || size.Height == 0 || size.Width > 0x7FFFFFFFu || size.Height > 0x7FFFFFFFu) return std::nullopt;
  // Interlace may be only 0 (none) or 1.
  if (!validDepth(colourType, depth) || compression != 0 || filter != 0 || interlace > 1) return std::nullopt;
  if (colourType != 3) return size;

  // A palette image's header is complete only with its palette, which may
  // follow other ancillary chunks but must precede the transparency and the
  // image data.
  while (true) {
    auto chunk = readChunk(bytes, at);
    if (!chunk) return std::nullopt;
    if (chunk->type == "PLTE") {
      // A depth of d bits indexes at most 2^d entries, so a 4-bit image with a 17-entry palette
      // fails.
      std::size_t entries = chunk->data.size() / 3;
      if (chunk->data.size() % 3 != 0 || entries == 0 || entries > (std::size_t{1} << depth)) return std::nullopt;
      return size;
    }
    // Past any of these the palette can no longer legally appear; the loop otherwise ends when
    // readChunk runs out of bytes.
    if (chunk->type == "IHDR" || chunk->type == "tRNS" || chunk->type == "IDAT" || chunk->type == "IEND") {
      return std::nullopt;
    }
  }
}

}  // namespace tavi
