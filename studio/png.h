// Reading a PNG's dimensions without decoding its pixels: the signature,
// the header chunk and, for palette images, the palette chunk, each with its
// checksum.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavi {

struct PngSize {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

// The CRC-32 of PNG chunks (and zlib): reflected polynomial 0xEDB88320.
std::uint32_t pngCrc32(std::string_view bytes, std::uint32_t crc = 0);

// The image size when `bytes` begin with a PNG whose header can be read.
std::optional<PngSize> readPngSize(std::string_view bytes);

}  // namespace tavi
