// The one file layer: every file TaVi reads or writes goes through these
// helpers, so permissions (directories 0700, files 0600), durability and
// the handling of partial reads and writes are decided in one place.
// Errors carry the operation, the path and the system's message.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/status.h"

namespace tavi {

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, reporting what close says (a deferred write error shows
  // here); `path` names the file in the error.
  Status close(const std::string& path);

 private:
  int fd_ = -1;
};

inline constexpr std::size_t kNoReadLimit = std::numeric_limits<std::size_t>::max();

// Reads a whole regular file of at most `limit` bytes. Anything else is an
// error: no file, a directory, a device or a named pipe (opening one never
// waits), or more than `limit` bytes. Symbolic links are followed. Every
// reader of the program passes the most its file can legitimately hold.
Result<std::string> readFile(const std::string& path, std::size_t limit = kNoReadLimit);

// Whether `readFile` with `limit` would read `path`, judged without reading
// it: for files that another reader (a desktop's image loader) opens.
bool readableFile(const std::string& path, std::size_t limit);

// Like `readFile`, but a file that does not exist is no text rather than
// an error, for callers that treat the two differently.
Result<std::optional<std::string>> readFileIfPresent(const std::string& path, std::size_t limit = kNoReadLimit);

// Creates `dir` and its missing parents with permissions 0700.
Status makeDirectories(const std::string& dir);

// Opens `path` for writing, created with permissions 0600 or truncated.
Result<FileDescriptor> createFile(const std::string& path);

// Writes all of `data` to `fd`, however the system splits it; `path` names
// the file in the error.
Status writeAll(int fd, std::string_view data, const std::string& path);

enum class Durability { Plain, Synced };

// Writes `data` to `path`, created with permissions 0600 or truncated.
// Synced data is on the disk when this returns.
Status writeFile(const std::string& path, std::string_view data, Durability durability = Durability::Plain);

// The temporary file a replace writes first. It is always made in the
// directory of the file it replaces, so the rename stays on one file system,
// and its name is fresh (the prefix and random digits) and created
// exclusively: two writers, even two processes, never write the same one.
struct Temporary {
  static Temporary unique(std::string prefix) { return Temporary{std::move(prefix)}; }
  // The temporaries of `path`: "." + its file name + ".tmp-" + digits.
  static Temporary beside(const std::string& path);

  std::string prefix;
};

// Replaces `path` with `data` so that even a power cut leaves the old or the
// new file whole: writes the temporary completely with permissions 0600,
// flushes it to the disk, renames it over `path` and flushes the directory.
// The temporary never outlives a failed call. The directory must exist.
// Refused in a read-only process (see `claimSharedFiles`).
// When `path` is a symbolic link (dotfile managers make them), the file it
// links to is replaced, with the temporary beside it, and the link stays.
Status replaceFile(const std::string& path, const Temporary& temporary, std::string_view data);

// The file that `path` finally names, following symbolic links (relative
// ones from the link's own directory), so that a replace updates a linked
// file where it lives and the link stays. `path` itself when it is no link.
std::string linkTarget(const std::string& path);

// Removes the regular file `path` when it is there; for temporaries that a
// killed writer left behind. Never follows a link. Does nothing in a
// read-only process, whose stale-looking files may be another's writes.
void removeStaleFile(const std::string& path);

// Removes what killed replaces of `path` left behind: the temporaries of
// `Temporary::beside(path)`, beside `path` and beside the file it links
// to, and `legacyName` there (the fixed name earlier versions wrote first).
// Only for the one writer of the shared files, at start: another writer's
// temporary may be in use.
void removeStaleTemporaries(const std::string& path, const std::string& legacyName);

// One writer of the shared files per user: the program's instances on
// every display (and remote sessions) share the settings folder, and two
// writers would each save over what the other saved. The first instance
// holds a lock for that folder for as long as it runs; one that finds it
// held runs read-only: `replaceFile` and `removeFile` then refuse, so every
// save reports that it failed and nothing on disk changes.
enum class SharedFiles { Writable, ReadOnly };
// Takes the lock for `dir` for the rest of the process: in
// $XDG_RUNTIME_DIR, which all the user's sessions on this computer share,
// or else in `dir` when it exists. ReadOnly when another process holds it;
// Writable too when no lock can be made (no runtime folder and no `dir`
// yet, a read-only home), as the saves will say what fails.
SharedFiles claimSharedFiles(const std::string& dir);
// Whether this process gave up writing the shared files.
bool sharedFilesReadOnly();
// What a refused write says.
inline constexpr std::string_view kReadOnlyMessage =
    "another TaVi of this user is running; its files are read-only here";

// Removes the file at `path` (its link, when it is one); an absent file is
// no error. Refused in a read-only process.
Status removeFile(const std::string& path);

// Makes a recent rename inside `dir` durable.
void syncDirectory(const std::string& dir);

// The directory part of a path ("." when there is none).
std::string parentDirectory(const std::string& path);
// The last element of a path.
std::string fileName(const std::string& path);
// Joins path elements with "/" and cleans the result lexically.
std::string joinPath(std::string_view a, std::string_view b);
std::string cleanPath(std::string_view path);

}  // namespace tavi
