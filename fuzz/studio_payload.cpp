// The studio's payload check with its two decoders. The bytes are tried as
// base64 text, as a PNG, and as a payload document; a payload that passes
// the check encodes and decodes to the same payload, which passes again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/json.h"
#include "studio/base64.h"
#include "studio/pixel_store.h"
#include "studio/png.h"

namespace {

constexpr std::size_t kLimit = 100'000;

std::uint32_t bigEndian(std::string_view b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

void checkPng(std::string_view bytes) {
  auto size = tavi::readPngSize(bytes);
  if (!size) return;
  // The size is the header chunk's, right after the signature.
  FUZZ_CHECK(bytes.size() >= 33);
  FUZZ_CHECK(bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8));
  FUZZ_CHECK(bytes.substr(12, 4) == "IHDR");
  FUZZ_CHECK(size->Width == bigEndian(bytes, 16) && size->Height == bigEndian(bytes, 20));
}

void checkBase64(std::string_view text) {
  std::string out;
  if (!tavi::decodeBase64(text, kLimit, out)) return;
  std::string bare;
  for (char c : text) {
    if (c != '\r' && c != '\n') bare += c;
  }
  FUZZ_CHECK(bare.size() % 4 == 0);
  std::size_t padding = bare.size() >= 2 && bare[bare.size() - 2] == '=' ? 2 : !bare.empty() && bare.back() == '=';
  FUZZ_CHECK(out.size() == bare.size() / 4 * 3 - padding);
  FUZZ_CHECK(out.size() <= kLimit);
  checkPng(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavi;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkBase64(bytes);
  checkPng(bytes);

  auto doc = json::parse(bytes);
  if (!doc) return 0;
  PixelPayload payload;
  (void)decodePixelPayload(*doc, payload);
  if (payload.Sprites) {
    for (const std::string& sprite : *payload.Sprites) checkBase64(sprite);
  }
  if (pixelValidate(payload.Preferences, payload.Sprites).failed()) return 0;
  auto again = json::parse(encodePixelPayload(payload));
  FUZZ_CHECK(again);
  PixelPayload copy;
  FUZZ_CHECK(decodePixelPayload(*again, copy));
  FUZZ_CHECK(copy.Sprites == payload.Sprites && copy.Preferences == payload.Preferences);
  FUZZ_CHECK(pixelValidate(copy.Preferences, copy.Sprites).ok());
  return 0;
}
