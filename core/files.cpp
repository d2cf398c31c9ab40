#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tavi {
namespace {

Status systemError(std::string_view op, const std::string& path, int err) {
  return Status::failure(std::string(op) + " " + path + ": " + std::strerror(err));
}

}  // namespace

Result<std::string> readFile(const std::string& path, std::size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path, errno);
  std::string data;
  char buf[65536];
  while (data.size() < limit) {
    std::size_t want = std::min(sizeof buf, limit - data.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return systemError("read", path, err);
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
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

Status writeFile(const std::string& path, std::string_view data, Durability durability) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return systemError("open", path, errno);
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return systemError("write", path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  if (durability == Durability::Synced && ::fsync(fd) != 0) {
    int err = errno;
    ::close(fd);
    return systemError("sync", path, err);
  }
  if (::close(fd) != 0) return systemError("close", path, errno);
  return {};
}

Status replaceFile(const std::string& path, const std::string& tmpPath, std::string_view data) {
  if (auto s = writeFile(tmpPath, data, Durability::Synced); s.failed()) return s;
  if (::rename(tmpPath.c_str(), path.c_str()) != 0) {
    return Status::failure("rename " + tmpPath + " " + path + ": " + std::strerror(errno));
  }
  syncDirectory(parentDirectory(path));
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
