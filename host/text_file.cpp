/*
 * Reads and appends lines of the file named by NAME_ASCII through one C stream, with the globals
 * ASCII, NAME_ASCII and FICHIER_ASCII carrying the line, the name and the file between calls.
 * Reads keep their own offset because writes always go to the end. A write or set() raises
 * reposition_, and the next read seeks back before reading. A failed write is remembered and
 * reported again by flush() and close().
 */
#include "host/text_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "host/error_state.h"
#include "host/paths.h"

namespace host {

AsciiRecord ASCII;
Text<255> NAME_ASCII;
TextFile FICHIER_ASCII;

namespace {
int64_t write_limit_for_tests = -1;
}

void TextFile::limit_writes_for_tests(int64_t bytes) { write_limit_for_tests = bytes; }

TextFile::~TextFile() {
  if (file_) std::fclose(file_);
  std::free(line_);
}

void TextFile::open() {
  if (file_) close();
  path_ = std::string(NAME_ASCII.clipped());
  std::string native = native_path(path_);
  // "a+b" creates a missing file and sends every write to its end whatever the read position.
  // Binary mode keeps the CRLF bytes as written.
  file_ = std::fopen(native.c_str(), "a+b");
  if (!file_) {
    set_errno_error(errno, path_);
    return;
  }
  // Export files are written in long runs of lines: a larger buffer, fewer writes.
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  read_offset_ = 0;
  last_read_ = 0;
  reposition_ = true;  // "a+" leaves the stream position to the system: read from the start
  write_failed_ = false;
  bytes_added_ = 0;
  clear_error();
}

void TextFile::close() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  // A write that failed earlier is reported over a later fclose error. EIO is reported when no
  // errno was kept.
  bool failed = write_failed_ || std::ferror(file_);
  int err = write_failed_ ? write_errno_ : errno;
  if (std::fclose(file_) != 0 && !failed) {
    failed = true;
    err = errno;
  }
  file_ = nullptr;
  if (failed) set_errno_error(err ? err : EIO, path_);
  else clear_error();
}

void TextFile::set() {
  read_offset_ = 0;
  reposition_ = true;
  clear_error();
}

void TextFile::next() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  // The stream must be flushed or repositioned between a write and a read. The seek also returns
  // to the line after the last one read.
  if (reposition_) {
    std::fflush(file_);
    std::fseek(file_, read_offset_, SEEK_SET);
    reposition_ = false;
  }
  ssize_t n = getline(&line_, &line_capacity_, file_);
  if (n <= 0) {
    if (std::ferror(file_)) set_errno_error(errno, path_);
    else set_error(kRecordNotAvailable);
    // Clearing end-of-file lets a later next() see lines added since.
    std::clearerr(file_);
    last_read_ = 0;
    return;
  }
  read_offset_ += n;
  last_read_ = n;
  size_t len = size_t(n);
  // For "ABC\r\n", getline returns 5: read_offset_ advances by 5 and the record gets the three
  // characters.
  if (len > 0 && line_[len - 1] == '\n') --len;
  if (len > 0 && line_[len - 1] == '\r') --len;
  cut_ = len > ASCII.RECORD.kSize;
  ASCII.RECORD.assign(std::string_view(line_, len));
  clear_error();
}

void TextFile::add() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  std::string_view line = ASCII.RECORD.clipped();
  reposition_ = true;
  // The CRLF is counted too. With a limit of 10, "ABCDEF" (8 bytes) passes, and any following
  // non-empty line fails.
  bytes_added_ += int64_t(line.size()) + 2;
  if (write_limit_for_tests >= 0 && bytes_added_ > write_limit_for_tests) {
    write_failed_ = true;
    write_errno_ = ENOSPC;
    set_errno_error(ENOSPC, path_);
    return;
  }
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fwrite("\r\n", 1, 2, file_) != 2) {
    write_failed_ = true;
    write_errno_ = errno;
    set_errno_error(errno, path_);
    return;
  }
  clear_error();
}

void TextFile::flush() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  if (std::fflush(file_) != 0 || write_failed_) {
    if (!write_failed_) write_errno_ = errno;
    write_failed_ = true;
    set_errno_error(write_errno_ ? write_errno_ : EIO, path_);
    return;
  }
  clear_error();
}

int64_t TextFile::bytes() {
  struct stat st;
  std::string native = file_ ? native_path(path_) : native_path(NAME_ASCII.clipped());
  if (file_) std::fflush(file_);
  if (::stat(native.c_str(), &st) != 0) {
    set_errno_error(errno, path_);
    return 0;
  }
  clear_error();
  return st.st_size;
}

void TextFile::remove() {
  std::string target(NAME_ASCII.clipped());
  if (file_ && target == path_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  remove_file(target);
}

}  // namespace host
