/*
 * Turns host paths (either separator, Windows-1252 text) into native UTF-8 paths and runs the file
 * operations the procedures use on them. Rename, remove and folder listing set the error state
 * from errno or clear it, so callers read the outcome there. The listing filters the folder with a
 * case-insensitive shell pattern and turns each file's change time into host day and time values.
 */
#include "host/runtime/paths.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"

namespace host {

std::string native_path(std::string_view host_path) {
  std::string p(host_path);
  // The separators are swapped before the UTF-8 conversion, so "dir\x.txt" becomes "dir/x.txt".
  std::replace(p.begin(), p.end(), '\\', '/');
  return to_utf8(p);
}

std::string current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // A failure goes unreported: ec is set and cwd stays empty.
  return from_utf8_lossy(cwd.string());
}

bool file_exists(std::string_view host_path) {
  struct stat st;
  return ::stat(native_path(host_path).c_str(), &st) == 0;
}

bool is_plain_name_part(std::string_view text) {
  // Any "..", even inside a name such as "a..b", is refused.
  if (text.find_first_of("/\\") != std::string_view::npos || text.find("..") != std::string_view::npos) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool rename_file(std::string_view from, std::string_view to) {
  if (std::rename(native_path(from).c_str(), native_path(to).c_str()) != 0) {
    set_errno_error(errno, from);
    return false;
  }
  clear_error();
  return true;
}

bool remove_file(std::string_view host_path) {
  if (::unlink(native_path(host_path).c_str()) != 0) {
    set_errno_error(errno, host_path);
    return false;
  }
  clear_error();
  return true;
}

std::vector<FolderEntry> list_folder(std::string_view host_pattern) {
  std::string pattern = native_path(host_pattern);
  std::string folder = ".", mask = pattern;
  if (auto slash = pattern.rfind('/'); slash != std::string::npos) {
    folder = slash == 0 ? "/" : pattern.substr(0, slash);
    mask = pattern.substr(slash + 1);
  }
  // Under fnmatch, "*.*" needs a dot, so it becomes "*" to match every name.
  if (mask.empty() || mask == "*.*") mask = "*";
  std::vector<FolderEntry> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
    struct stat st;
    // stat follows links: a link to a file is listed with its target's size and date, and a broken
    // link is skipped.
    if (::stat(entry.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    FolderEntry e;
    e.name = e.short_name = from_utf8_lossy(name);
    e.size = st.st_size;
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    e.date = day_number(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
    e.time = time_value(local.tm_hour, local.tm_min, local.tm_sec).value_or(0);
    out.push_back(std::move(e));
  }
  if (ec)
    set_errno_error(ec.value(), host_pattern);
  else
    clear_error();
  // Plain byte order, so "B" comes before "a".
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace host
