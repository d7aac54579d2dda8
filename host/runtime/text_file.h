// FICHIER_ASCII: the host's line-oriented text file. NAME_ASCII names the file when it is
// opened; ASCII.RECORD holds one line. Lines are Windows-1252 bytes; written lines end
// in CRLF and lose their trailing blanks. Reading accepts CRLF, LF and CR line ends and
// skips a UTF-8 byte-order mark at the start (the lines of such a file are UTF-8 and are
// turned into Windows-1252). Memory stays bounded whatever the file: a line longer than
// the record is cut (last_line_cut()) and the rest of it is read past, not kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/base/text.h"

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

  // The host data library's use counter; only use_file, use_file_for_reading and
  // release_file (data_library.h) move it.
  int uses() const { return uses_; }

  // Opens the file named by NAME_ASCII, creating it (empty) when it does not exist.
  // Reading starts at its first line; adds go to its end.
  void open();
  // Opens the file named by NAME_ASCII for reading only: it must exist and be an
  // ordinary file (a folder, a device or a pipe is refused with the reason).
  void open_for_reading();
  // Writes out what is buffered; a write that failed (disk full) is reported here too.
  void close();
  bool is_open() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  void set();    // back to the first line
  void next();   // reads the next line into ASCII.RECORD; 33 at the end
  void add();    // appends ASCII.RECORD without its trailing blanks, then CRLF
  void flush();  // pushes written lines to the disk, reporting a failed write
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
  friend bool use_file(TextFile& file);
  friend bool use_file_for_reading(TextFile& file);
  friend bool release_file(TextFile& file);
  int uses_ = 0;
  std::FILE* file_ = nullptr;
  std::string path_;  // host path as opened
  int64_t read_offset_ = 0;
  int64_t last_read_ = 0;
  bool cut_ = false;
  bool utf8_ = false;        // the file began with a UTF-8 byte-order mark
  bool reposition_ = false;  // a write or set() moved the stream away from read_offset_
  bool write_failed_ = false;
  int64_t bytes_added_ = 0;
  int write_errno_ = 0;
  std::string line_;
  // Bytes read ahead from the file and not yet taken by next().
  std::string ahead_;
  size_t ahead_pos_ = 0;
  bool fill_ahead();
};

extern TextFile FICHIER_ASCII;

}  // namespace host
