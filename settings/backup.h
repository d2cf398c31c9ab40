// The studio backup file: the page hands over its text to export and gets a
// chosen file's text back on import. The content is the page's business; the
// native side only bounds its size and moves the bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/state.h"

namespace tavi {

inline constexpr std::size_t kBackupLimit = 65'536;

// Asks where to save, then writes `backup` there (0600). Silent on every failure.
void exportBackup(AppState& s, const std::string& backup);
// Asks for a file and hands its text to the page's pixelImport.
void importBackup(AppState& s);

// A double-quoted script string literal that evaluates to exactly the text
// of `bytes`: valid UTF-8 reads back as the same characters, each byte that
// is not part of valid UTF-8 as the code unit of its value. The literal is
// valid UTF-8 with no line terminator and no NUL, and characters that do not
// print are escaped so the script stays readable.
std::string importLiteral(std::string_view bytes);

}  // namespace tavi
