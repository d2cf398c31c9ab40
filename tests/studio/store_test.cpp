// The studio store: validation, generations on disk and the current pointer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "core/files.h"
#include "studio/base64.h"
#include "studio/pixel_store.h"
#include "studio_support.h"

namespace tavi {
namespace {

namespace fs = std::filesystem;
using testing::base64;
using testing::png;
using testing::sprites;
using testing::TempDir;
using testing::validPrefs;

// Reads a whole file in binary; a missing file gives empty text, which the comparisons then treat
// as a mismatch.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates the parent directories first, then writes text, replacing any earlier content.
void put(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Names under pixel-studio that start with gen-; the error_code overload turns a missing studio
// into an empty set instead of an exception.
std::set<std::string> generations(const std::string& base) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(base + "/pixel-studio", ec)) {
    std::string name = e.path().filename().string();
    if (name.rfind("gen-", 0) == 0) out.insert(name);
  }
  return out;
}

// Takes prefs by value, so the caller's object is untouched.
json::Value with(json::Value prefs, const std::string& key, json::Value v) {
  prefs[key] = std::move(v);
  return prefs;
}

// Preferences whose compact encoding is exactly `size` bytes, padded with
// characters that encode as six-byte escapes where possible.
json::Value prefsOfSize(std::size_t size) {
  // base is the encoding with an empty pad, so extra counts the bytes the pad must add, and size
  // must be at least base. Each U+2028 or < encodes as a six-byte escape, and 'a' fills the
  // remainder: extra 14 gives two escapes and 2 letters.
  std::size_t base = json::encode(with(validPrefs(), "pad", "")).size();
  std::size_t extra = size - base;
  std::string pad;
  for (std::size_t i = 0; i < extra / 6; ++i) pad += (i % 2) ? "<" : "\u2028";
  pad += std::string(extra % 6, 'a');
  return with(validPrefs(), "pad", pad);
}

// pixelValidate checks in a fixed order and reports only the first failure: payload shape (an
// object of preferences and 20 or 21 sprites), then encoded size, then selections, then each
// sprite in turn, where text that is not base64 or decodes past 100000 bytes is an invalid image
// and bytes that are not a 96 x 96 PNG give invalid dimensions.
TEST(PixelValidate, ChecksInOrderAndGivesTheFirstFailure) {
  // Replaces one sprite, and a second one when at2 is within the list; the default of 99 never is.
  auto spritesWith = [](std::size_t at, const std::string& text, std::size_t at2 = 99, const std::string& text2 = "") {
    auto list = sprites();
    list[at] = text;
    if (at2 < list.size()) list[at2] = text2;
    return list;
  };
  std::string notBase64 = "iVBOR!";
  std::string short95 = base64(png(96, 95));
  // After decoding, tooLarge is 100001 bytes and largest exactly 100000, which pins the limit as
  // inclusive.
  std::string tooLarge = base64(png() + std::string(100000 - png().size() + 1, 'x'));
  std::string largest = base64(png() + std::string(100000 - png().size(), 'x'));
  std::string dataURL = "data:image/png;base64," + base64(png());
  // Guards the size helper, so the two boundary cases below really sit at 32768 and 32769 bytes.
  ASSERT_EQ(json::encode(prefsOfSize(32768)).size(), 32768u);
  ASSERT_EQ(json::encode(prefsOfSize(32769)).size(), 32769u);

  struct Case {
    const char* what;
    std::optional<json::Value> prefs;
    std::optional<std::vector<std::string>> sprites;
    std::string error;  // "" when valid
  };
  const std::vector<Case> cases = {
      {"20 sprites", validPrefs(), sprites(20), ""},
      {"21 sprites", validPrefs(), sprites(21), ""},
      {"19 sprites", validPrefs(), sprites(19), "invalid payload"},
      {"22 sprites", validPrefs(), sprites(22), "invalid payload"},
      {"no sprites", validPrefs(), std::nullopt, "invalid payload"},
      {"absent preferences", std::nullopt, sprites(), "invalid payload"},
      {"null preferences", json::Value(nullptr), sprites(), "invalid payload"},
      {"preferences not an object", json::Value::array(), sprites(), "invalid payload"},
      {"absent preferences before a bad count", std::nullopt, sprites(19), "invalid payload"},
      {"empty preferences", json::Value::object(), sprites(), "invalid selection"},
      {"exactly 32768 bytes", prefsOfSize(32768), sprites(), ""},
      {"32769 bytes", prefsOfSize(32769), sprites(), "preferences too large"},
      {"too large before a bad selection", with(prefsOfSize(32769), "breed", 20), sprites(), "preferences too large"},
      {"largest sprite", validPrefs(), spritesWith(4, largest), ""},
      {"sprite one byte too large", validPrefs(), spritesWith(4, tooLarge), "invalid image"},
      {"96 x 95", validPrefs(), spritesWith(4, short95), "invalid dimensions"},
      {"95 x 96", validPrefs(), spritesWith(4, base64(png(95, 96))), "invalid dimensions"},
      {"not a PNG", validPrefs(), spritesWith(0, base64("hello")), "invalid dimensions"},
      {"empty sprite text", validPrefs(), spritesWith(0, ""), "invalid dimensions"},
      {"data URL", validPrefs(), spritesWith(0, dataURL), "invalid image"},
      {"base64 with line breaks", validPrefs(), spritesWith(0, base64(png()).insert(8, "\r\n")), ""},
      {"not base64 before a later bad size", validPrefs(), spritesWith(3, notBase64, 7, short95), "invalid image"},
      {"bad size before later non-base64", validPrefs(), spritesWith(3, short95, 7, notBase64), "invalid dimensions"},
      {"bad selection before a bad sprite", with(validPrefs(), "tree", 2.5), spritesWith(0, notBase64),
       "invalid selection"},
  };
  // message() is empty on success, matching the "" cases.
  for (const Case& c : cases) {
    EXPECT_EQ(pixelValidate(c.prefs, c.sprites).message(), c.error) << c.what;
  }
}

// Each of the seven selections must be a number with a whole value from 0 to 19: 2.0 passes, while
// fractions, out-of-range values, booleans, text, null and arrays fail.
TEST(PixelValidate, EachRequiredSelectionIsAWholeNumberFrom0To19) {
  const char* keys[] = {"breed", "eyes", "collar", "bowlSoft", "bowlBright", "tree", "litter"};
  struct Value {
    json::Value v;
    bool ok;
  };
  const Value values[] = {{0, true},
                          {19, true},
                          {2.0, true},
                          {20, false},
                          {-1, false},
                          {2.5, false},
                          {true, false},
                          {"2", false},
                          {nullptr, false},
                          {19.5, false},
                          {json::Value::array({2}), false}};
  for (const char* key : keys) {
    for (const Value& value : values) {
      auto prefs = with(validPrefs(), key, value.v);
      EXPECT_EQ(pixelValidate(prefs, sprites()).message(), value.ok ? "" : "invalid selection")
          << key << " = " << value.v.dump();
    }
    // Removing any one key also fails, so all seven are required.
    auto missing = validPrefs();
    missing.erase(key);
    EXPECT_EQ(pixelValidate(missing, sprites()).message(), "invalid selection") << key << " missing";
  }
}

// Each save writes a new gen- directory and points current.json at it, while the previous
// directory stays.
TEST(PixelStore, TwoSavesLeaveTwoGenerationsAndPointAtTheNewer) {
  TempDir base;
  Random random(42);
  auto first = sprites(21);
  ASSERT_TRUE(savePixelPayload(random, base.path(), validPrefs(), first).ok());
  std::string firstDir = pixelDirectory(base.path());
  ASSERT_FALSE(firstDir.empty());

  auto prefs = with(validPrefs(), "note", "<b>&\u2028");
  auto second = sprites(20);
  // Line breaks survive in the stored sprite text, but the PNG on disk holds the decoded bytes.
  second[0] = base64(png()).insert(8, "\r\n").insert(4, "\n");  // kept as sent in state.json
  ASSERT_TRUE(savePixelPayload(random, base.path(), prefs, second).ok());
  std::string secondDir = pixelDirectory(base.path());

  auto gens = generations(base.path());
  EXPECT_EQ(gens.size(), 2u);
  EXPECT_NE(firstDir, secondDir);
  EXPECT_TRUE(gens.count(fs::path(firstDir).filename().string()));
  EXPECT_TRUE(gens.count(fs::path(secondDir).filename().string()));
  std::string studio = base / "pixel-studio";
  // The pointer is the bare directory name as a compact JSON string.
  EXPECT_EQ(slurp(studio + "/current.json"), "\"" + fs::path(secondDir).filename().string() + "\"");
  // No name containing .tmp may remain in the studio after a successful save.
  for (const auto& e : fs::directory_iterator(studio)) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << "temporary left: " << e.path();
  }

  // The newer generation holds exactly what was sent.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(slurp(secondDir + "/cat" + std::to_string(i) + ".png"), *decodeBase64(second[i], 100000)) << i;
  }
  // The second save sent 20 sprites, so only the first generation has a 21st file.
  EXPECT_FALSE(fs::exists(secondDir + "/cat20.png"));
  EXPECT_TRUE(fs::exists(firstDir + "/cat20.png"));
  // state.json is exactly the output of encodePixelPayload, so reading it back gives the sent
  // preferences and sprite text unchanged.
  EXPECT_EQ(slurp(secondDir + "/state.json"), encodePixelPayload(PixelPayload{prefs, second}));
  EXPECT_NE(slurp(secondDir + "/state.json").find("\\u003cb\\u003e\\u0026\\u2028"), std::string::npos);

  PixelPayload read = readPixelPayload(base.path());
  EXPECT_EQ(read.Preferences, prefs);
  EXPECT_EQ(read.Sprites, second);

  // Directories 0700, files 0600.
  auto mode = [](const std::string& p) {
    // Zero-initialised, so a failed stat yields mode 0; the mask keeps only the permission bits.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
  };
  EXPECT_EQ(mode(studio), 0700u);
  EXPECT_EQ(mode(secondDir), 0700u);
  EXPECT_EQ(mode(secondDir + "/cat0.png"), 0600u);
  EXPECT_EQ(mode(secondDir + "/state.json"), 0600u);
  EXPECT_EQ(mode(studio + "/current.json"), 0600u);
}

// Generation names come from the Random; a probe with the same seed 5 predicts the first name,
// which is made to exist already.
TEST(PixelStore, AnExistingGenerationNameIsNeverReused) {
  TempDir base;
  Random probe(5);
  std::string taken = "gen-" + std::to_string(probe.u32());
  // A file of its own shows that the directory is left as it was, not written over.
  put(base / ("pixel-studio/" + taken + "/keep.txt"), "mine");
  // Current, so the save keeps it as the generation it replaced.
  put(base / "pixel-studio/current.json", "\"" + taken + "\"");

  Random random(5);
  ASSERT_TRUE(savePixelPayload(random, base.path(), validPrefs(), sprites()).ok());
  // The save moves on to another name instead of writing into the taken one.
  EXPECT_NE(fs::path(pixelDirectory(base.path())).filename().string(), taken);
  EXPECT_EQ(slurp(base / ("pixel-studio/" + taken + "/keep.txt")), "mine");
  EXPECT_FALSE(fs::exists(base / ("pixel-studio/" + taken + "/state.json")));
}

// Validation runs before any disk work, so a rejected save does not even create pixel-studio.
TEST(PixelStore, AnInvalidPayloadChangesNothingOnDisk) {
  TempDir base;
  Random random(1);
  EXPECT_EQ(savePixelPayload(random, base.path(), validPrefs(), sprites(19)).message(), "invalid payload");
  EXPECT_FALSE(fs::exists(base / "pixel-studio"));
}

// Writes beyond `bytes` in any file fail while this lives (root included).
class FileSizeLimit {
 public:
  // Lowers only the soft RLIMIT_FSIZE and keeps the saved hard limit; SIGXFSZ, which a write past
  // the limit raises and which by default ends the process, is ignored so that the write fails
  // with an error instead.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, saved_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit and then the signal handler when the scope ends.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// A save that fails partway must delete its own new generation and leave current.json pointing at
// the old one.
TEST(PixelStore, AFailedSaveRemovesItsGenerationAndKeepsThePointer) {
  TempDir base;
  Random random(9);
  ASSERT_TRUE(savePixelPayload(random, base.path(), validPrefs(), sprites()).ok());
  std::string studio = base / "pixel-studio";
  std::string pointer = slurp(studio + "/current.json");
  auto before = generations(base.path());

  // A sprite write that fails halfway: earlier sprites are already written.
  auto list = sprites();
  // The 5000 padding bytes keep the sprite valid and well under 100000 bytes, but push cat5.png
  // past the 1000-byte limit.
  list[5] = base64(png() + std::string(5000, 'x'));
  {
    // Scoped to this block, so later saves write without the limit.
    FileSizeLimit limit(1000);
    Status st = savePixelPayload(random, base.path(), validPrefs(), list);
    EXPECT_TRUE(st.failed());
    // The error message names the file whose write failed.
    EXPECT_NE(st.message().find("cat5.png"), std::string::npos) << st.message();
  }
  EXPECT_EQ(generations(base.path()), before);
  EXPECT_EQ(slurp(studio + "/current.json"), pointer);

  // A leftover temporary pointer file changes nothing.
  put(studio + "/current.tmp", "\"gen-left-over\"");
  put(studio + "/.current.json.tmp-1", "\"gen-left-over\"");
  ASSERT_TRUE(savePixelPayload(random, base.path(), with(validPrefs(), "x", 1), sprites()).ok());
  // Two generations remain: the first save's and this one, since the failed save left nothing
  // behind.
  EXPECT_EQ(generations(base.path()).size(), 2u);
  EXPECT_EQ(readPixelPayload(base.path()).Preferences, with(validPrefs(), "x", 1));
}

// After each save only the new current generation and the one it replaced remain, and older ones
// are removed.
TEST(PixelStore, OnlyTheCurrentGenerationAndTheOneBeforeItStay) {
  TempDir base;
  Random random(3);
  auto name = [&] { return fs::path(pixelDirectory(base.path())).filename().string(); };
  std::vector<std::string> currents;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(savePixelPayload(random, base.path(), with(validPrefs(), "n", i), sprites()).ok());
    currents.push_back(name());
    std::set<std::string> expected{currents.back()};
    if (i > 0) expected.insert(currents[currents.size() - 2]);
    EXPECT_EQ(generations(base.path()), expected) << "after save " << i;
  }

  // After crashes: a generation written after the current one never became
  // current; an older one than the predecessor is no longer needed.
  std::string studio = base / "pixel-studio";
  // Crash leftovers: gen-1 and gen-2 are half-written generations, joined by two stray temporary
  // pointer files and an unrelated file.
  std::string current = currents.back(), predecessor = currents[currents.size() - 2];
  put(studio + "/gen-1/cat0.png", "half");
  put(studio + "/gen-2/state.json", "{}");
  put(studio + "/current.tmp", "\"gen-1\"");
  put(studio + "/.current.json.tmp-42", "\"gen-1\"");
  put(studio + "/notes.txt", "not ours to remove");
  // Timestamps order the generations, with gen-2 older than the predecessor and gen-1 newer than
  // the current; tidying keeps the current and the predecessor, removes both others and the
  // temporary pointers, and leaves notes.txt.
  auto now = fs::last_write_time(studio + "/" + current);
  fs::last_write_time(studio + "/" + predecessor, now - std::chrono::seconds(10));
  fs::last_write_time(studio + "/gen-2", now - std::chrono::seconds(100));
  fs::last_write_time(studio + "/gen-1", now + std::chrono::seconds(10));
  tidyPixelStudio(base.path());
  EXPECT_EQ(generations(base.path()), (std::set<std::string>{current, predecessor}));
  EXPECT_FALSE(fs::exists(studio + "/current.tmp"));
  EXPECT_FALSE(fs::exists(studio + "/.current.json.tmp-42"));
  EXPECT_TRUE(fs::exists(studio + "/notes.txt"));
  // Tidying leaves the current generation readable.
  EXPECT_EQ(readPixelPayload(base.path()).Preferences, with(validPrefs(), "n", 3));

  // Without a current generation there is nothing to tell them apart by.
  put(studio + "/gen-3/state.json", "{}");
  put(studio + "/current.json", "\"gen-missing\"");
  tidyPixelStudio(base.path());
  // All three directories survive: the current one, its predecessor and gen-3.
  EXPECT_EQ(generations(base.path()).size(), 3u);
}

// pixelDirectory accepts only a JSON string made of gen- plus a name without separators or NUL;
// whitespace around it in the file is allowed, and the directory need not exist, as "gen-" shows.
TEST(PixelStore, OnlyAPlainGenerationNameIsCurrent) {
  TempDir base;
  std::string studio = base / "pixel-studio";
  // Somewhere a climbing pointer could reach, holding a readable state.
  put(base / "outside/state.json", R"({"preferences":{"breed":1},"sprites":[]})");
  put(studio + "/gen-9/state.json", R"({"preferences":{"breed":2},"sprites":["a"]})");
  struct Case {
    std::string pointer;
    std::string dir;  // relative to the studio, "" for none
  };
  const Case cases[] = {
      {R"("gen-9")", "gen-9"},
      {R"(  "gen-9" )", "gen-9"},
      {R"("gen-")", "gen-"},
      {R"("gen-x/../../outside")", ""},
      {R"("../outside")", ""},
      {R"("gen-9/")", ""},
      {R"("/tmp/gen-9")", ""},
      {R"("gen")", ""},
      {R"("")", ""},
      {R"(".")", ""},
      {R"("..")", ""},
      {R"("outside")", ""},
      {R"("gen-9\u0000x")", ""},
      {R"(9)", ""},
      {R"(["gen-9"])", ""},
      {R"("gen-9)", ""},
      {"", ""},
  };
  // Only gen-9 yields preferences; every rejected pointer, and gen- with no state file, yields an
  // empty payload.
  for (const Case& c : cases) {
    put(studio + "/current.json", c.pointer);
    EXPECT_EQ(pixelDirectory(base.path()), c.dir.empty() ? "" : studio + "/" + c.dir) << c.pointer;
    PixelPayload p = readPixelPayload(base.path());
    if (c.dir == "gen-9") {
      EXPECT_EQ(p.Preferences, (json::Value{{"breed", 2}})) << c.pointer;
    } else {
      EXPECT_FALSE(p.Preferences) << c.pointer;
      EXPECT_FALSE(p.Sprites) << c.pointer;
    }
  }
  // A missing pointer file also gives no directory.
  fs::remove(studio + "/current.json");
  EXPECT_EQ(pixelDirectory(base.path()), "");
}

// readPixelPayload matches member names in any case and ignores unknown ones; each member is kept
// only with the right type (an object for preferences, an array for sprites), and broken or
// non-object JSON yields nothing.
TEST(PixelStore, ReadingIsLenientAboutTheStateFile) {
  TempDir base;
  std::string gen = base / "pixel-studio/gen-1";
  put(base / "pixel-studio/current.json", R"("gen-1")");
  struct Case {
    std::string state;
    std::optional<json::Value> prefs;
    std::optional<std::vector<std::string>> sprites;
  };
  const Case cases[] = {
      {R"({"PREFERENCES":{"a":1},"Sprites":["x","y"],"other":3})", json::Value{{"a", 1}},
       std::vector<std::string>{"x", "y"}},
      {R"({"preferences":[1],"sprites":["x"]})", std::nullopt, std::vector<std::string>{"x"}},
      {R"({"preferences":{"a":true},"sprites":"x"})", json::Value{{"a", true}}, std::nullopt},
      {R"({"preferences":null,"sprites":null})", std::nullopt, std::nullopt},
      {R"({"preferences":{"a":1})", std::nullopt, std::nullopt},
      {R"([1,2])", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    put(gen + "/state.json", c.state);
    PixelPayload p = readPixelPayload(base.path());
    EXPECT_EQ(p.Preferences, c.prefs) << c.state;
    EXPECT_EQ(p.Sprites, c.sprites) << c.state;
  }
  // Without state.json there are no preferences either.
  fs::remove(gen + "/state.json");
  EXPECT_FALSE(readPixelPayload(base.path()).Preferences);
}

// Absent members encode as null; object keys come out sorted, as a before b shows, and < is
// escaped.
TEST(PixelStore, EncodesThePayloadCompactlyWithAbsentMembersAsNull) {
  EXPECT_EQ(encodePixelPayload({}), R"({"preferences":null,"sprites":null})");
  EXPECT_EQ(encodePixelPayload(PixelPayload{json::Value{{"b", 1}, {"a", "<"}}, std::vector<std::string>{"QQ=="}}),
            R"({"preferences":{"a":"\u003c","b":1},"sprites":["QQ=="]})");
}

}  // namespace
}  // namespace tavi
