/*
 * Keeps one error code and text per thread and maps codes and errno values to the host's standard
 * texts; set_error, clear_error and set_errno_error write the current thread's state, and
 * ERRORCODE and ERROR read it.
 */
#include "host/base/error_state.h"

#include <cerrno>
#include <cstring>

namespace host {
namespace {

struct ErrorState {
  int code = 0;
  std::string text;
};

ErrorState& state() {
  // thread_local gives each thread its own state, created on first use with code 0 and an empty
  // text.
  thread_local ErrorState s;
  return s;
}

}  // namespace

int ERRORCODE() { return state().code; }
const std::string& ERROR() { return state().text; }

std::string standard_error_text(int code) {
  switch (code) {
    case kNoError:
      return "";
    case kFileNotFound:
      return "File Not Found";
    case kPathNotFound:
      return "Path Not Found";
    case kAccessDenied:
      return "Access Denied";
    case kFileLocked:
      return "File Is Locked";
    case kRecordNotAvailable:
      return "Record Not Available";
    case kRecordNotFound:
      return "Record Not Found";
    case kFileNotOpen:
      return "File Not Open";
    case kDuplicateKey:
      return "Creates Duplicate Key";
    case kFileSystemError:
      return "File System Error";
    case kNoTransaction:
      return "No Logout Active";
    // A code with no standard text is named by its number, as "Error 77".
    default:
      return "Error " + std::to_string(code);
  }
}

void set_error(int code, std::string_view text) {
  ErrorState& s = state();
  s.code = code;
  s.text = text.empty() ? standard_error_text(code) : std::string(text);
}

void clear_error() {
  ErrorState& s = state();
  s.code = 0;
  s.text.clear();
}

void set_errno_error(int err, std::string_view path) {
  // ENOENT maps to 2, permission and read-only-filesystem errors to 5, and any other errno to 90;
  // the text then reads "File Not Found (<system message>): <path>".
  int code = err == ENOENT                                     ? kFileNotFound
             : (err == EACCES || err == EPERM || err == EROFS) ? kAccessDenied
                                                               : kFileSystemError;
  std::string text = standard_error_text(code);
  text.append(" (").append(std::strerror(err)).append("): ").append(path);
  set_error(code, text);
}

}  // namespace host
