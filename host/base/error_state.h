// The runtime's error state: after every record-store or file operation, ERRORCODE()
// holds 0 on success or the failure's code, and ERROR() its text. Kept per thread, so
// that the log viewer's thread never disturbs the procedure reading it.
#pragma once

#include <string>
#include <string_view>

namespace host {

enum ErrorCode : int {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kFileLocked = 32,
  kRecordNotAvailable = 33,
  kRecordNotFound = 35,
  kFileNotOpen = 37,
  kDuplicateKey = 40,
  kFileSystemError = 90,
  kNoTransaction = 91,
};

int ERRORCODE();
const std::string& ERROR();

// Sets the error state; `text` empty gives the standard text of `code`.
void set_error(int code, std::string_view text = {});
void clear_error();
// True when a read failed: not success, not the end of a walk (33), not a record that
// is absent (35), not a lookup in a file that is not open (37, which the procedures
// treat as absent). Such a failure means the records were not all seen.
inline bool is_read_failure(int code) {
  return code != kNoError && code != kRecordNotAvailable && code != kRecordNotFound && code != kFileNotOpen;
}
// The standard text of a code ("Record Not Found" for 35).
std::string standard_error_text(int code);
// The error code and text for an errno value of a failed file operation, naming `path`.
void set_errno_error(int err, std::string_view path);

}  // namespace host
