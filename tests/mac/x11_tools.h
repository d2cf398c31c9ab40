// What the X server shows, read with xwininfo, and the pointer and keyboard
// driven with xdotool: the desktop tests check windows from outside the
// program, the way a person sees them.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace tavi::testing {

struct XWindow {
  std::string id;
  std::string name;
  std::string instance;  // the program's name, as X knows it
  int width = 0;
  int height = 0;
  int x = 0;  // top-left corner, y growing downward
  int y = 0;
};

inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Every window below the root, mapped or not.
inline std::vector<XWindow> xWindows() {
  static const std::regex line(
      R"re(^\s*(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\)): \((?:"([^"]*)" "[^"]*")?\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
  std::vector<XWindow> windows;
  std::string text = commandOutput("xwininfo -root -children 2>/dev/null");
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (!std::regex_search(row, m, line)) continue;
    windows.push_back(XWindow{m[1], m[2], m[3], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]), std::stoi(m[7])});
  }
  return windows;
}

inline bool isMapped(const XWindow& w) {
  return commandOutput("xwininfo -id " + w.id + " 2>/dev/null").find("IsViewable") != std::string::npos;
}

// The mapped windows of `instance` that are `width` × `height`.
inline std::vector<XWindow> shownWindows(const std::string& instance, int width, int height) {
  std::vector<XWindow> found;
  for (const XWindow& w : xWindows()) {
    if (w.instance == instance && w.width == width && w.height == height && isMapped(w)) found.push_back(w);
  }
  return found;
}

inline std::optional<XWindow> shownWindowNamed(const std::string& name) {
  for (const XWindow& w : xWindows()) {
    if (w.name == name && isMapped(w)) return w;
  }
  return std::nullopt;
}

// Polls `done` every 50 ms until it holds or `seconds` have passed.
inline bool eventually(double seconds, const std::function<bool()>& done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

inline bool xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()) == 0; }

}  // namespace tavi::testing
