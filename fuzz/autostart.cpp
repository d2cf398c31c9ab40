// The autostart entry writer against GLib's desktop-entry reader. The input
// is a file name; a program of that name is made in a scratch folder, and
// the entry for it must either be refused or be read by GLib (which checks
// that the program exists) as starting exactly that program, with no
// arguments: GLib expands the field codes of Exec and then splits it as a
// shell would, as it does before it launches an entry.
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "core/autostart.h"

namespace {

const std::string& scratch() {
  static const std::string dir = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavi-fuzz-autostart-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    FUZZ_CHECK(mkdtemp(buf.data()) != nullptr);
    return std::string(buf.data());
  }();
  return dir;
}

// The arguments GLib would start: field codes expanded in the raw value
// (only "%%" may occur in an entry of ours), then split as by a shell.
std::vector<std::string> launchedArguments(const char* exec) {
  std::string expanded;
  for (const char* p = exec; *p; ++p) {
    if (*p == '%') {
      ++p;
      FUZZ_CHECK(*p == '%');
    }
    expanded += *p;
  }
  int argc = 0;
  char** argv = nullptr;
  std::vector<std::string> out;
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) return out;
  for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
  g_strfreev(argv);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 200) return 0;
  std::string name(reinterpret_cast<const char*>(data), size);
  if (name == "." || name == ".." || name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
    return 0;
  }
  std::string program = scratch() + "/" + name;
  auto entry = tavi::autostartEntry(program);
  if (!entry.ok()) return 0;

  int fd = ::open(program.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0700);
  FUZZ_CHECK(fd >= 0);
  ::close(fd);

  GKeyFile* file = g_key_file_new();
  FUZZ_CHECK(g_key_file_load_from_data(file, entry.value().data(), entry.value().size(), G_KEY_FILE_NONE, nullptr));
  GDesktopAppInfo* info = g_desktop_app_info_new_from_keyfile(file);
  if (!info) std::fprintf(stderr, "GLib rejects the entry for %s:\n%s", program.c_str(), entry.value().c_str());
  FUZZ_CHECK(info != nullptr);
  // (g_app_info_get_executable is Exec up to its first space, quotes and
  // all, so it names no program when the path had to be quoted.)
  const char* exec = g_app_info_get_commandline(G_APP_INFO(info));
  FUZZ_CHECK(exec != nullptr);
  FUZZ_CHECK(launchedArguments(exec) == std::vector<std::string>{program});
  char* tryExec = g_desktop_app_info_get_string(info, "TryExec");
  FUZZ_CHECK(tryExec && program == tryExec);
  g_free(tryExec);
  g_object_unref(info);
  g_key_file_free(file);
  ::unlink(program.c_str());
  return 0;
}
