#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace tavi {
namespace {

Status systemError(std::string_view op, const std::string& path, int err) {
  return Status::failure(std::string(op) + " " + path + ": " + std::strerror(err));
}

// Like a temporary-file maker: give up rather than loop forever on a
// directory that somehow holds every name.
constexpr int kMaxUniqueAttempts = 10000;

// Opens a regular file for reading; `missing` tells whether a failure means
// that nothing is there. Opening does not wait: a named pipe without a
// writer would otherwise block the caller (the main thread) for good. Links
// are followed, so a linked file reads as its target, and a link to a device
// or a pipe is refused like the device or the pipe.
Result<FileDescriptor> openForReading(const std::string& path, bool& missing) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  missing = fd < 0 && errno == ENOENT;
  if (fd < 0) return systemError("open", path, errno);
  FileDescriptor file(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return systemError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return Status::failure("open " + path + ": not a regular file");
  return file;
}

Status tooLarge(const std::string& path, std::size_t limit) {
  return Status::failure("read " + path + ": larger than " + std::to_string(limit) + " bytes");
}

// Reads to the end, or fails once more than `limit` bytes came (a file may
// grow while it is read), so memory stays bounded by the limit.
Result<std::string> readAll(const FileDescriptor& file, const std::string& path, std::size_t limit) {
  struct stat st {};
  if (::fstat(file.get(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) > limit) return tooLarge(path, limit);
  std::string data;
  char buf[65536];
  for (;;) {
    std::size_t want = sizeof buf;
    if (limit != kNoReadLimit) want = std::min(want, limit + 1 - data.size());
    ssize_t n = ::read(file.get(), buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > limit) return tooLarge(path, limit);
  }
  return data;
}

}  // namespace

std::string linkTarget(const std::string& path) {
  std::string cur = path;
  // As many links as the system itself follows before it gives up.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(cur.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    if (char* real = ::realpath(cur.c_str(), nullptr)) {
      std::string resolved(real);
      std::free(real);
      return resolved;
    }
    // A link to a file not there yet: follow it by hand, the write creates it.
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink(cur.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) break;
    std::string next(buf.data(), static_cast<std::size_t>(n));
    cur = !next.empty() && next.front() == '/' ? next : parentDirectory(cur) + "/" + next;
  }
  return cur;
}

namespace {

// Opens the temporary for a replace of a file in `dir`, and names it in `path`.
Result<FileDescriptor> openTemporary(const std::string& dir, const Temporary& temporary, std::string& path) {
  try {
    std::random_device digits;
    for (int attempt = 0; attempt < kMaxUniqueAttempts; ++attempt) {
      path = joinPath(dir, temporary.prefix + std::to_string(digits()));
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd >= 0) return FileDescriptor(fd);
      if (errno != EEXIST) return systemError("open", path, errno);
    }
  } catch (const std::exception& e) {
    return Status::failure(std::string("random: ") + e.what());
  }
  return Status::failure("open " + path + ": no unused name");
}

std::atomic<bool> readOnly{false};

// Whether `name` is `prefix` followed by one or more digits.
bool temporaryName(std::string_view name, std::string_view prefix) {
  return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

void removeTemporariesIn(const std::string& dir, const std::string& prefix, const std::string& legacyName) {
  if (!legacyName.empty()) removeStaleFile(joinPath(dir, legacyName));
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(d)) {
    if (temporaryName(entry->d_name, prefix)) stale.emplace_back(entry->d_name);
  }
  ::closedir(d);
  for (const auto& name : stale) removeStaleFile(joinPath(dir, name));
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileDescriptor::close(const std::string& path) {
  int fd = fd_;
  fd_ = -1;
  if (fd >= 0 && ::close(fd) != 0) return systemError("close", path, errno);
  return {};
}

Result<std::string> readFile(const std::string& path, std::size_t limit) {
  bool missing = false;
  auto file = openForReading(path, missing);
  if (!file.ok()) return file.status();
  return readAll(file.value(), path, limit);
}

bool readableFile(const std::string& path, std::size_t limit) {
  bool missing = false;
  auto file = openForReading(path, missing);
  struct stat st {};
  return file.ok() && ::fstat(file.value().get(), &st) == 0 && static_cast<std::uintmax_t>(st.st_size) <= limit;
}

Result<std::optional<std::string>> readFileIfPresent(const std::string& path, std::size_t limit) {
  bool missing = false;
  auto file = openForReading(path, missing);
  if (missing) return std::optional<std::string>();
  if (!file.ok()) return file.status();
  auto text = readAll(file.value(), path, limit);
  if (!text.ok()) return text.status();
  return std::optional<std::string>(std::move(text).value());
}

Status makeDirectories(const std::string& dir) {
  if (dir.empty()) return {};
  std::string path = cleanPath(dir);
  std::vector<std::string> missing;
  std::string cur = path;
  while (!cur.empty() && cur != "/" && cur != ".") {
    struct stat st {};
    if (::stat(cur.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return Status::failure("mkdir " + cur + ": not a directory");
      break;
    }
    missing.push_back(cur);
    cur = parentDirectory(cur);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return systemError("mkdir", *it, errno);
  }
  return {};
}

Result<FileDescriptor> createFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return systemError("open", path, errno);
  return FileDescriptor(fd);
}

Status writeAll(int fd, std::string_view data, const std::string& path) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Status writeFile(const std::string& path, std::string_view data, Durability durability) {
  auto file = createFile(path);
  if (!file.ok()) return file.status();
  if (auto s = writeAll(file.value().get(), data, path); s.failed()) return s;
  if (durability == Durability::Synced && ::fsync(file.value().get()) != 0) return systemError("sync", path, errno);
  return file.value().close(path);
}

Temporary Temporary::beside(const std::string& path) { return unique("." + fileName(path) + ".tmp-"); }

Status replaceFile(const std::string& linkedPath, const Temporary& temporary, std::string_view data) {
  if (sharedFilesReadOnly()) return Status::failure("write " + linkedPath + ": " + std::string(kReadOnlyMessage));
  std::string path = linkTarget(linkedPath);
  std::string dir = parentDirectory(path);
  std::string tmp;
  auto file = openTemporary(dir, temporary, tmp);
  if (!file.ok()) return file.status();
  auto written = [&]() -> Status {
    // The creation mode passed the umask; the file that replaces the
    // target must be private whatever the umask.
    if (::fchmod(file.value().get(), 0600) != 0) return systemError("chmod", tmp, errno);
    if (auto s = writeAll(file.value().get(), data, tmp); s.failed()) return s;
    if (::fsync(file.value().get()) != 0) return systemError("sync", tmp, errno);
    if (auto s = file.value().close(tmp); s.failed()) return s;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
      return Status::failure("rename " + tmp + " " + path + ": " + std::strerror(errno));
    }
    return {};
  }();
  if (written.failed()) {
    ::unlink(tmp.c_str());
    return written;
  }
  syncDirectory(dir);
  return {};
}

void removeStaleFile(const std::string& path) {
  if (sharedFilesReadOnly()) return;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}

void removeStaleTemporaries(const std::string& path, const std::string& legacyName) {
  const std::string prefix = Temporary::beside(path).prefix;
  removeTemporariesIn(parentDirectory(path), prefix, legacyName);
  std::string target = linkTarget(path);
  if (target != path) removeTemporariesIn(parentDirectory(target), prefix, legacyName);
}

namespace {

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the lock for the shared files in `dir` lives: in the user's runtime
// folder, which every session of the user on this computer shares, under a
// name of the folder's own (so that programs of other folders, as tests
// run them side by side, never meet), or else in the folder itself. Empty
// when there is neither: start-up makes no folder of its own accord.
std::string lockPathFor(const std::string& dir) {
  std::string folder = linkTarget(cleanPath(dir));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && isDirectory(runtime)) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: the same name in every build
    for (unsigned char c : folder) hash = (hash ^ c) * 1099511628211ull;
    char name[40];
    std::snprintf(name, sizeof name, "tavi-%016llx.lock", static_cast<unsigned long long>(hash));
    return joinPath(runtime, name);
  }
  if (isDirectory(folder)) return joinPath(folder, ".instance.lock");
  return "";
}

}  // namespace

SharedFiles claimSharedFiles(const std::string& dir) {
  std::string path = lockPathFor(dir);
  if (path.empty()) return SharedFiles::Writable;
  // A lock belongs to one opening of the file: this process opening it a
  // second time (a restart within one process, as tests do) would find its
  // own lock in the way.
  static std::mutex mu;
  static std::set<std::string> held;
  std::lock_guard<std::mutex> lock(mu);
  if (held.count(path)) return SharedFiles::Writable;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return SharedFiles::Writable;
  // Held until the process ends, when the system lets it go, however the
  // process ends; so the descriptor is never closed.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    bool taken = errno == EWOULDBLOCK;
    ::close(fd);
    if (!taken) return SharedFiles::Writable;
    readOnly = true;
    return SharedFiles::ReadOnly;
  }
  held.insert(path);
  return SharedFiles::Writable;
}

bool sharedFilesReadOnly() { return readOnly; }

Status removeFile(const std::string& path) {
  if (sharedFilesReadOnly()) return Status::failure("remove " + path + ": " + std::string(kReadOnlyMessage));
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return systemError("remove", path, errno);
  return {};
}

void syncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string parentDirectory(const std::string& path) {
  std::string p = cleanPath(path);
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string fileName(const std::string& path) {
  std::string p = cleanPath(path);
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return cleanPath(joined);
}

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  if (out.empty()) return ".";
  return out;
}

}  // namespace tavi
