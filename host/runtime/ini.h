// The host's INI file: GETINI/PUTINI on a file such as "./zabowin.ini". Sections and keys
// are matched without regard to letter case; a written key keeps the case it was first
// written with. Values are host texts; the file itself is UTF-8, for people to read.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The head office's INI file, in its data folder: every window keeps its section there.
inline constexpr const char* kIniFile = "./zabowin.ini";

std::string GETINI(std::string_view section, std::string_view key, std::string_view default_value,
                   std::string_view file);
// Writes the value, creating the file, the section or the key as needed. False (with the
// error state set) when the file cannot be written, and when it exists but cannot be read
// or holds anything but settings (UTF-16, a binary file, a line that is neither a
// section, a key nor a comment): such a file is left as it is, never replaced by the part
// of it that could be read. The file is rewritten whole, keeping its permissions; a
// symbolic link at its name is written through, to the file it leads to.
bool PUTINI(std::string_view section, std::string_view key, std::string_view value, std::string_view file);

// The first PUTINI that failed since the last call (and forgets it): the file as given
// and why. The windows write their settings when they close and go on whatever the
// outcome, so the program asks afterwards.
struct IniWriteFailure {
  std::string file;
  std::string reason;
  explicit operator bool() const { return !file.empty(); }
};
IniWriteFailure take_ini_write_failure();

// With false, PUTINI changes no file (and reports success) until set back: a run driven
// from the command line with one-off options leaves the windows' saved settings as a
// person left them.
void keep_ini_writes(bool keep);

}  // namespace host
