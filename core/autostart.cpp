#include "core/autostart.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/text.h"

namespace tavi {
namespace {

// An autostart entry is a few hundred bytes.
constexpr std::size_t kMaxEntryBytes = 64 * 1024;

// Characters that launchers treat specially in an Exec argument, so a path
// holding any of them must be quoted.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The Exec value for one program path: quoted when it must be, with the
// quoting's own escapes, and then the string escapes of every value
// (backslashes doubled); a '%' is a field code unless doubled.
std::string execValue(const std::string& path) {
  std::string arg;
  if (path.find_first_of(kReserved) == std::string::npos) {
    arg = path;
  } else {
    arg = "\"";
    for (char ch : path) {
      if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') arg += '\\';
      arg += ch;
    }
    arg += '"';
  }
  std::string out;
  for (char ch : arg) {
    if (ch == '\\')
      out += "\\\\";
    else if (ch == '%')
      out += "%%";
    else
      out += ch;
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> autostartEntry(const std::string& executable) {
  if (executable.empty() || executable.front() != '/') return Status::failure("executable path is not absolute");
  for (unsigned char ch : executable) {
    if (ch < 0x20 || ch == 0x7f) return Status::failure("executable path has control characters");
  }
  // Desktops read an entry's values as UTF-8 and drop a key that is not:
  // the entry would have no Exec.
  for (std::size_t i = 0; i < executable.size();) {
    std::size_t length = decodeUtf8(executable, i).second;
    if (length == 0) return Status::failure("executable path is not UTF-8");
    i += length;
  }
  // A '%' must be written "%%" in Exec, but GLib looks the program up
  // before it turns "%%" back into '%', finds no such file and drops the
  // entry; no spelling of the path gets past that.
  if (executable.find('%') != std::string::npos) return Status::failure("executable path has a '%'");
  std::string exec = execValue(executable);
  // TryExec is a plain path: only the string escapes apply (a space as "\s"
  // so that none is taken for white space around the value).
  std::string tryExec;
  for (char ch : executable) {
    if (ch == '\\')
      tryExec += "\\\\";
    else if (ch == ' ')
      tryExec += "\\s";
    else
      tryExec += ch;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=TaVi\n"
         "Comment=A small pixel cat that lives on your desktop\n"
         "Exec=" +
         exec +
         "\n"
         "TryExec=" +
         tryExec +
         "\n"
         "Icon=" +
         std::string(kAppId) +
         "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostartEnabled(const std::string& entryPath) {
  auto text = readFile(entryPath, kMaxEntryBytes + 1);
  if (!text.ok() || text.value().size() > kMaxEntryBytes) return false;
  // Only the main group counts; keys of other groups may repeat these names.
  bool inMain = false;
  std::string_view rest = text.value();
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trimmed(line.substr(0, eq));
    std::string_view value = trimmed(line.substr(eq + 1));
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

Status setAutostart(const std::string& entryPath, const std::string& executable, bool enabled) {
  if (!enabled) return removeFile(entryPath);
  auto entry = autostartEntry(executable);
  if (!entry.ok()) return entry.status();
  if (auto s = makeDirectories(parentDirectory(entryPath)); s.failed()) return s;
  return replaceFile(entryPath, Temporary::beside(entryPath), entry.value());
}

}  // namespace tavi
