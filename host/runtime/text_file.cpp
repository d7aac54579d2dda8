/*
 * Implements FICHIER_ASCII on one stdio stream. open() and open_for_reading() take the name from
 * NAME_ASCII, next() reads one line into ASCII.RECORD through a 64 KiB read-ahead buffer, and
 * add() appends the record and CRLF. Reads and writes share the stream, so add() and set() raise
 * reposition_, and the next read flushes and seeks back to read_offset_. A failed write is kept in
 * write_failed_ and write_errno_ and reported again by flush() and close().
 */
#include "host/runtime/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/runtime/paths.h"

namespace host {

AsciiRecord ASCII;
Text<255> NAME_ASCII;
TextFile FICHIER_ASCII;

namespace {
// -1 means no limit; any other value caps bytes_added_ in add().
int64_t write_limit_for_tests = -1;
}

void TextFile::limit_writes_for_tests(int64_t bytes) { write_limit_for_tests = bytes; }

TextFile::~TextFile() {
  if (file_) std::fclose(file_);
}

void TextFile::open() {
  if (file_) close();
  // path_ keeps the host name as given; error messages, bytes() and remove() use it, and only the
  // native form is opened.
  path_ = std::string(NAME_ASCII.clipped());
  std::string native = native_path(path_);
  // "a+b" creates a missing file and sends every write to the end whatever the position, while
  // reads follow the position next() seeks to.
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

void TextFile::open_for_reading() {
  if (file_) close();
  path_ = std::string(NAME_ASCII.clipped());
  std::string native = native_path(path_);
  // Opening the descriptor first lets fstat check the very file that was opened before a stream is
  // built on it.
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  int err = 0;
  if (fd < 0)
    err = errno;
  else if (::fstat(fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  // On success the stream owns fd and fclose in close() releases it.
  if (err == 0 && !(file_ = ::fdopen(fd, "rb"))) err = errno;
  if (err != 0) {
    // Reached only while no stream owns fd, since a failed fdopen leaves it open.
    if (fd >= 0) ::close(fd);
    if (err == EINVAL)
      set_error(kFileSystemError, "Not an ordinary file: " + path_);
    else
      set_errno_error(err, path_);
    return;
  }
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
  read_offset_ = last_read_ = 0;
  reposition_ = true;
  write_failed_ = false;
  bytes_added_ = 0;
  clear_error();
}

void TextFile::close() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  // The failure is taken before fclose, which could overwrite errno; a failing fclose counts only
  // when nothing failed earlier.
  bool failed = write_failed_ || std::ferror(file_);
  int err = write_failed_ ? write_errno_ : errno;
  if (std::fclose(file_) != 0 && !failed) {
    failed = true;
    err = errno;
  }
  file_ = nullptr;
  if (failed)
    set_errno_error(err ? err : EIO, path_);
  else
    clear_error();
}

// Only marks the stream; the seek back to the start happens in the next call to next().
void TextFile::set() {
  read_offset_ = 0;
  ahead_.clear();
  ahead_pos_ = 0;
  reposition_ = true;
  clear_error();
}

// Reads up to 65536 bytes from the current position; false at end of file and on a read error,
// which next() tells apart with ferror.
bool TextFile::fill_ahead() {
  ahead_.resize(1 << 16);
  size_t n = std::fread(ahead_.data(), 1, ahead_.size(), file_);
  ahead_.resize(n);
  ahead_pos_ = 0;
  return n > 0;
}

void TextFile::next() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  if (reposition_) {
    // A flush must come between a write and a read on one stream; the read-ahead belongs to the
    // old position, so it is dropped.
    std::fflush(file_);
    std::fseek(file_, read_offset_, SEEK_SET);
    ahead_.clear();
    ahead_pos_ = 0;
    reposition_ = false;
  }
  // One line, up to LF, CRLF or a lone CR; bytes beyond the record are read past.
  const size_t keep = ASCII.RECORD.kSize + 1;
  line_.clear();
  int64_t consumed = 0;
  bool ended = false;
  while (!ended && (ahead_pos_ < ahead_.size() || fill_ahead())) {
    const char* start = ahead_.data() + ahead_pos_;
    const char* end = ahead_.data() + ahead_.size();
    const char* p = start;
    while (p < end && *p != '\n' && *p != '\r') ++p;
    size_t length = size_t(p - start);
    // Only the first keep bytes are stored; the rest of a long line is counted in consumed and
    // thrown away.
    if (line_.size() < keep) line_.append(start, std::min(length, keep - line_.size()));
    consumed += int64_t(length);
    ahead_pos_ += length;
    // No line end in this buffer yet: refill and go on with the same line.
    if (p == end) continue;
    ended = true;
    ++consumed;
    ++ahead_pos_;
    // CR then LF counts as one line end, even across a refill: "ab\r\n" consumes 4 bytes, while
    // "ab\r" followed by "cd" consumes 3 and leaves "cd" for the next line.
    if (*p == '\r' && (ahead_pos_ < ahead_.size() || fill_ahead()) && ahead_[ahead_pos_] == '\n') {
      ++consumed;
      ++ahead_pos_;
    }
  }
  if (std::ferror(file_)) {
    set_errno_error(errno ? errno : EIO, path_);
    std::clearerr(file_);
    last_read_ = 0;
    return;
  }
  // Nothing consumed means end of file; an empty line still consumes its line end and is read as
  // an empty record.
  if (consumed == 0) {
    set_error(kRecordNotAvailable);
    std::clearerr(file_);
    last_read_ = 0;
    return;
  }
  // A UTF-8 byte-order mark opens the file: its lines are UTF-8.
  if (read_offset_ == 0) {
    // Checked only for the first line, and utf8_ holds for every later line; the mark's 3 bytes
    // stay in consumed so read_offset_ still matches the file.
    utf8_ = line_.rfind("\xEF\xBB\xBF", 0) == 0;
    if (utf8_) line_.erase(0, 3);
  }
  read_offset_ += consumed;
  last_read_ = consumed;
  // Conversion comes after the byte cut, so cut_ compares the converted length with the record's
  // size.
  if (utf8_) line_ = from_utf8_lossy(line_);
  cut_ = line_.size() > ASCII.RECORD.kSize;
  ASCII.RECORD.assign(line_);
  clear_error();
}

void TextFile::add() {
  if (!file_) {
    set_error(kFileNotOpen);
    return;
  }
  std::string_view line = ASCII.RECORD.clipped();
  // The write moves the stream to the end, so the next read has to seek back.
  reposition_ = true;
  // +2 for CRLF, counted before writing: with a limit of 10, a 6-byte line (8 bytes) passes and a
  // second one (16) fails.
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
  // A flush that succeeds still reports an earlier failed add().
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
  // While a file is open, the path it was opened with is measured, not the current NAME_ASCII.
  std::string native = file_ ? native_path(path_) : native_path(NAME_ASCII.clipped());
  // Buffered lines are flushed first so that the size on disk includes them.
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
  // Closed only when the name matches the open file, and without the write-error check close()
  // makes.
  if (file_ && target == path_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  remove_file(target);
}

}  // namespace host
