#include "studio/pixel_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/files.h"
#include "core/prefs.h"
#include "core/sprites.h"
#include "studio/base64.h"
#include "studio/png.h"

namespace tavi {
namespace {

// The pointer holds a quoted "gen-" name of at most 14 characters.
constexpr std::size_t kMaxPointerBytes = 4096;
// A state holds what one page message carried, and a message is at most
// 2,000,000 bytes; only the preferences are written anew, and they encode
// to at most 32,768 bytes.
constexpr std::size_t kMaxStateBytes = 2'000'000 + kMaxPreferencesBytes + 1024;
// Like a temporary-directory maker: give up rather than loop forever on a
// directory that somehow holds every name.
constexpr int kMaxGenerationAttempts = 10000;

// A payload document's members, in the order they are written.
constexpr json::RecordField<PixelPayload> kPixelPayloadFields[] = {
    json::field<&PixelPayload::Preferences>("preferences"),
    json::field<&PixelPayload::Sprites>("sprites"),
};

std::string studioDirectory(const std::string& baseDir) { return joinPath(baseDir, "pixel-studio"); }

std::string spriteFileName(std::size_t i) { return "cat" + std::to_string(i) + ".png"; }

bool validSelection(const json::Value& prefs, std::string_view key) {
  auto n = prefNumber(prefs, key);
  return n && *n >= 0 && *n <= kMaxSelection && std::floor(*n) == *n;
}

// Validates the payload. When `images` is given, the decoded sprites are
// kept there for saving, so a save decodes each sprite once; a validation
// alone decodes every sprite into one reused buffer.
Status checkPayload(const std::optional<json::Value>& preferences,
                    const std::optional<std::vector<std::string>>& sprites, std::string* preferencesJSON,
                    std::vector<std::string>* images) {
  if (!sprites || (sprites->size() != kCatSprites && sprites->size() != kStudioSpritesMost) || !preferences ||
      !preferences->is_object()) {
    return Status::failure("invalid payload");
  }
  std::string encoded = json::encode(*preferences);
  if (encoded.size() > kMaxPreferencesBytes) return Status::failure("preferences too large");
  for (std::string_view key : kRequiredSelections) {
    if (!validSelection(*preferences, key)) return Status::failure("invalid selection");
  }
  std::string scratch;
  for (const std::string& text : *sprites) {
    std::string& bytes = images ? images->emplace_back() : scratch;
    if (!decodeBase64(text, kMaxSpriteBytes, bytes)) return Status::failure("invalid image");
    auto size = readPngSize(bytes);
    if (!size || size->Width != kSpriteSide || size->Height != kSpriteSide)
      return Status::failure("invalid dimensions");
  }
  if (preferencesJSON) *preferencesJSON = std::move(encoded);
  return {};
}

// Files written now and made durable together later. Starting every file's
// write-back at once, then waiting for each, lets the disk take them in one
// sweep instead of one flush per file.
class SyncedFiles {
 public:
  Status write(const std::string& path, std::string_view data) {
    auto file = createFile(path);
    if (!file.ok()) return file.status();
    File& f = files_.emplace_back(File{std::move(file).value(), path});
    if (auto st = writeAll(f.fd.get(), data, path); st.failed()) return st;
#ifdef __linux__
    ::sync_file_range(f.fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    return {};
  }

  // Every file on the disk and closed; the first failure wins.
  Status flush() {
    Status result;
    for (auto& f : files_) {
      if (::fsync(f.fd.get()) != 0 && result.ok()) {
        result = Status::failure("sync " + f.path + ": " + std::strerror(errno));
      }
      if (auto st = f.fd.close(f.path); st.failed() && result.ok()) result = std::move(st);
    }
    files_.clear();
    return result;
  }

 private:
  struct File {
    FileDescriptor fd;
    std::string path;
  };
  std::vector<File> files_;
};

// A new generation directory under `studioDir`, made by this call alone.
Result<std::string> makeGeneration(Random& random, const std::string& studioDir) {
  int err = 0;
  for (int attempt = 0; attempt < kMaxGenerationAttempts; ++attempt) {
    std::string dir = joinPath(studioDir, "gen-" + std::to_string(random.u32()));
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
    err = errno;
    if (err != EEXIST) break;
  }
  return Status::failure("mkdir " + studioDir + "/gen-: " + std::strerror(err));
}

// A validated sprite text as a JSON string. Such a text holds nothing but
// the base64 alphabet, "=" and line breaks, so only the line breaks need
// escapes; this spares a character-by-character pass over megabytes.
void appendSpriteText(std::string& out, std::string_view text) {
  out += '"';
  if (text.find('\n') == std::string_view::npos && text.find('\r') == std::string_view::npos) {
    out += text;
    out += '"';
    return;
  }
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    out.append(text, from, i - from);
    out += text[i] == '\r' ? "\\r" : "\\n";
    from = i + 1;
  }
  out.append(text, from);
  out += '"';
}

// The whole payload as compact JSON, the sprite texts as they were sent: the
// members of kPixelPayloadFields, written without a pass over each sprite.
std::string stateJSON(const std::string& preferencesJSON, const std::vector<std::string>& sprites) {
  std::size_t size = preferencesJSON.size() + 64;
  for (const std::string& text : sprites) size += text.size() + 3;
  std::string out;
  out.reserve(size);
  out += "{\"preferences\":";
  out += preferencesJSON;
  out += ",\"sprites\":[";
  for (std::size_t i = 0; i < sprites.size(); ++i) {
    if (i > 0) out += ',';
    appendSpriteText(out, sprites[i]);
  }
  out += "]}";
  return out;
}

// Fills the generation and durably points "current.json" at it. Every file
// and both directories reach the disk before the pointer's rename, so the
// pointer never names a generation that a power cut left half written.
Status fillGeneration(const std::string& studioDir, const std::string& genDir, const std::string& preferencesJSON,
                      const std::vector<std::string>& images, const std::vector<std::string>& sprites) {
  SyncedFiles files;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (auto st = files.write(joinPath(genDir, spriteFileName(i)), images[i]); st.failed()) return st;
  }
  if (auto st = files.write(joinPath(genDir, "state.json"), stateJSON(preferencesJSON, sprites)); st.failed()) {
    return st;
  }
  if (auto st = files.flush(); st.failed()) return st;
  syncDirectory(genDir);
  syncDirectory(studioDir);

  json::Writer pointer;
  pointer.string(std::filesystem::path(genDir).filename().string());
  std::string current = joinPath(studioDir, "current.json");
  return replaceFile(current, Temporary::beside(current), pointer.text());
}

bool isGenerationName(const std::string& name) { return name.size() >= 4 && name.compare(0, 4, "gen-") == 0; }

// Removes every generation directory of `studioDir` whose name is not in
// `keep`. Only real directories named like generations are touched; a
// failure leaves that one for the next time.
void removeGenerationsExcept(const std::string& studioDir, const std::vector<std::string>& keep) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(studioDir, ec)) {
    std::string name = entry.path().filename().string();
    if (!isGenerationName(name) || std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
    std::error_code kind;
    if (!entry.is_directory(kind) || entry.is_symlink(kind)) continue;
    std::error_code removed;
    std::filesystem::remove_all(entry.path(), removed);
  }
}

std::string lastElement(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

bool decodePixelPayload(const json::Node& node, PixelPayload& out) {
  return json::readRecord(node, out, kPixelPayloadFields);
}

std::string encodePixelPayload(const PixelPayload& payload) {
  json::Writer w;
  json::writeRecord(w, payload, kPixelPayloadFields);
  return w.take();
}

Status pixelValidate(const std::optional<json::Value>& preferences,
                     const std::optional<std::vector<std::string>>& sprites) {
  return checkPayload(preferences, sprites, nullptr, nullptr);
}

Status savePixelPayload(Random& random, const std::string& baseDir, const std::optional<json::Value>& preferences,
                        const std::optional<std::vector<std::string>>& sprites) {
  std::string preferencesJSON;
  std::vector<std::string> images;
  if (auto st = checkPayload(preferences, sprites, &preferencesJSON, &images); st.failed()) return st;
  if (sharedFilesReadOnly()) return Status::failure(std::string(kReadOnlyMessage));
  std::string studioDir = studioDirectory(baseDir);
  if (auto st = makeDirectories(studioDir); st.failed()) return st;
  std::string previous = pixelDirectory(baseDir);
  auto genDir = makeGeneration(random, studioDir);
  if (!genDir.ok()) return genDir.status();
  Status st = fillGeneration(studioDir, genDir.value(), preferencesJSON, images, *sprites);
  if (st.failed()) {
    std::error_code ec;
    std::filesystem::remove_all(genDir.value(), ec);
    return st;
  }
  // Every save would otherwise leave a generation behind for good. The one
  // just replaced stays, so nothing a reader may still hold disappears.
  removeGenerationsExcept(studioDir, {lastElement(genDir.value()), lastElement(previous)});
  return st;
}

void tidyPixelStudio(const std::string& baseDir) {
  // Another instance writes the studio; what looks stale may be its save.
  if (sharedFilesReadOnly()) return;
  std::string studioDir = studioDirectory(baseDir);
  std::error_code ec;
  // "current.tmp": the pointer's temporary of earlier versions.
  removeStaleTemporaries(joinPath(studioDir, "current.json"), "current.tmp");
  std::string current = pixelDirectory(baseDir);
  // Without a current generation there is nothing to tell the others by,
  // so they stay.
  if (current.empty() || !std::filesystem::is_directory(current, ec)) return;
  auto currentTime = std::filesystem::last_write_time(current, ec);
  if (ec) return;
  // A generation last written after the current one never became current (a
  // save that died half way); of those written before, the newest is the one
  // the current replaced.
  std::string predecessor;
  std::filesystem::file_time_type predecessorTime;
  for (const auto& entry : std::filesystem::directory_iterator(studioDir, ec)) {
    std::string name = entry.path().filename().string();
    std::error_code kind;
    if (!isGenerationName(name) || name == lastElement(current) || !entry.is_directory(kind) ||
        entry.is_symlink(kind)) {
      continue;
    }
    std::error_code timeError;
    auto time = std::filesystem::last_write_time(entry.path(), timeError);
    if (timeError || time > currentTime) continue;
    if (predecessor.empty() || time > predecessorTime) {
      predecessor = name;
      predecessorTime = time;
    }
  }
  removeGenerationsExcept(studioDir, {lastElement(current), predecessor});
}

std::string pixelDirectory(const std::string& baseDir) {
  std::string studioDir = studioDirectory(baseDir);
  auto text = readFile(joinPath(studioDir, "current.json"), kMaxPointerBytes);
  if (!text.ok()) return {};
  auto node = json::parse(text.value());
  if (!node || node->kind != json::Node::Kind::String) return {};
  const std::string& name = node->text;
  // A plain generation name only: nothing that could lead out of the studio
  // directory, and no NUL that would cut the path short.
  if (name.size() < 4 || name.compare(0, 4, "gen-") != 0) return {};
  if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos) return {};
  return joinPath(studioDir, name);
}

std::string pixelSprite(const std::string& generationDir, std::size_t index) {
  std::string path = joinPath(generationDir, spriteFileName(index));
  return readableFile(path, kMaxSpriteBytes) ? path : std::string();
}

PixelPayload readPixelPayload(const std::string& baseDir) {
  PixelPayload payload;
  std::string dir = pixelDirectory(baseDir);
  if (dir.empty()) return payload;
  auto text = readFile(joinPath(dir, "state.json"), kMaxStateBytes);
  if (!text.ok()) return payload;
  auto node = json::parse(text.value());
  if (!node) return payload;
  (void)decodePixelPayload(*node, payload);
  return payload;
}

}  // namespace tavi
