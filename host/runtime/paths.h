// The host's file layer: paths written with "\" or "/", relative to the current folder
// (the data folder), and the file operations the procedures use. Paths are host texts
// (Windows-1252); on disk they are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The path as the operating system takes it: "\" becomes "/", texts become UTF-8.
std::string native_path(std::string_view host_path);
// The current folder as a host text.
std::string current_folder();

bool file_exists(std::string_view host_path);

// True when a text typed by a person can be part of a file name as it is: no folder
// separator ("/" or "\\"), no "..", no control character. Such a text could otherwise
// lead a file out of its folder or break its name.
bool is_plain_name_part(std::string_view text);
// Rename and remove set the error state (0, or the system's reason) and return success.
bool rename_file(std::string_view from, std::string_view to);
bool remove_file(std::string_view host_path);

struct FolderEntry {
  std::string name;        // host text
  std::string short_name;  // the same name (no short names on this system)
  int32_t date = 0;        // day number of the last change
  int32_t time = 0;        // host time of the last change
  int64_t size = 0;
  bool directory = false;
};

// The files of a folder matching a pattern such as "C:\dir\*.*" or "dir/*.TXT"
// ("*.*" matches every name). Folders are left out. Sorted by name.
std::vector<FolderEntry> list_folder(std::string_view host_pattern);

}  // namespace host
