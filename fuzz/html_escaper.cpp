// The escaper that puts note texts, reminders and photo credits into card
// markup. Whatever the text, the markup it makes holds no character that
// could open a tag, an attribute or an entity of its own (no < > " ' and no
// & except at the start of one of the five entities it writes), and reading
// those entities back gives the text again, byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "core/text.h"

namespace {

// The entities the escaper may write and the byte each stands for; written
// out here so the check does not lean on the escaper's own table.
struct Entity {
  std::string_view Name;
  char Byte;
};
constexpr Entity kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#34;", '"'}, {"&#39;", '\''}};

// Reads the markup back; false at any raw markup character or any & that
// starts none of the five entities.
bool unescape(std::string_view markup, std::string& text) {
  std::size_t i = 0;
  while (i < markup.size()) {
    char c = markup[i];
    if (c == '<' || c == '>' || c == '"' || c == '\'') return false;
    if (c != '&') {
      text += c;
      ++i;
      continue;
    }
    bool known = false;
    for (const Entity& e : kEntities) {
      if (markup.substr(i, e.Name.size()) == e.Name) {
        text += e.Byte;
        i += e.Name.size();
        known = true;
        break;
      }
    }
    if (!known) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string markup = tavi::htmlEscaper.Replace(text);
  std::string back;
  FUZZ_CHECK(unescape(markup, back));
  FUZZ_CHECK(back == text);
  // Text without any of the five characters is left as it is.
  if (text.find_first_of("&<>\"'") == std::string_view::npos) FUZZ_CHECK(markup == text);
  return 0;
}
