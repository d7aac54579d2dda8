// FICHIER_ASCII: the host's line-oriented text file. NAME_ASCII names the file when it is
// opened; ASCII.RECORD holds one line. Lines are Windows-1252 bytes; written lines end
// in CRLF and lose their trailing blanks; reading accepts CRLF and LF.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/text.h"

namespace host {

struct AsciiRecord {
  Text<1000> RECORD;
};
extern AsciiRecord ASCII;
extern Text<255> NAME_ASCII;

class TextFile {
 public:
  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  int Used = 0;  // the host data library's use counter

  // Opens the file named by NAME_ASCII, creating it (empty) when it does not exist.
  // Reading starts at its first line; adds go to its end.
  void open();
  // Writes out what is buffered; a write that failed (disk full) is reported here too.
  void close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  void set();   // back to the first line
  void next();  // reads the next line into ASCII.RECORD; 33 at the end
  void add();   // appends ASCII.RECORD without its trailing blanks, then CRLF
  void flush(); // pushes written lines to the disk, reporting a failed write
  void send(std::string_view) {}
  // Size of the file in bytes, and the bytes the last read consumed (line end included).
  int64_t bytes();
  int64_t last_read_bytes() const { return last_read_; }
  // True when the last line read was longer than the record and was cut.
  bool last_line_cut() const { return cut_; }
  // Erases the file named by NAME_ASCII from the disk (closing it first when open).
  void remove();

  // Tests only: lines added after `bytes` bytes were added since the file was opened
  // fail as on a full disk (ENOSPC); -1 lifts the limit. A test fills the disk at an
  // exact point this way.
  static void limit_writes_for_tests(int64_t bytes);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;  // host path as opened
  int64_t read_offset_ = 0;
  int64_t last_read_ = 0;
  bool cut_ = false;
  bool reposition_ = false;  // a write or set() moved the stream away from read_offset_
  bool write_failed_ = false;
  int64_t bytes_added_ = 0;
  int write_errno_ = 0;
  char* line_ = nullptr;
  size_t line_capacity_ = 0;
};

extern TextFile FICHIER_ASCII;

}  // namespace host
