// A file that another system picks up (the accounting side, another head office, a
// partner network) appears under its final name whole or not at all.
//
// It is written under a temporary name in its target folder: "." + final name + "." +
// process id + ".tmp", hidden and with an extension that no pickup of export files
// matches. The temporary file is created exclusively and never through a symbolic link.
// publish() pushes it to the disk and renames it to its final name, then makes the
// rename itself durable. A file that is not published is removed: by discard(), by the
// destructor, or by the handler of SIGINT/SIGTERM (host/interruption.h).
//
// What stands at the final name decides (`Existing`): an export never replaces another
// file (kRefuse), a run that continues a file copies it into the temporary file first and
// publishing replaces it with the continued whole (kContinue), and a file rewritten whole,
// such as the INI file, just replaces it (kReplace). Only kReplace accepts a symbolic link
// at the final name, which it replaces (the link, never its target).
#pragma once

#include <string>
#include <string_view>

namespace host {

class PublishedFile {
 public:
  PublishedFile() = default;
  PublishedFile(const PublishedFile&) = delete;
  PublishedFile& operator=(const PublishedFile&) = delete;
  ~PublishedFile();

  enum class Existing { kRefuse, kContinue, kReplace };

  // Creates the temporary file for `final_path` (a host path). False, with the error
  // state set, when the folder or the file cannot be used, or when what stands at the
  // final name is refused.
  bool begin(std::string_view final_path, Existing existing);

  // Host paths: where the lines are written, and where they appear.
  const std::string& temporary_path() const { return temporary_; }
  const std::string& final_path() const { return final_; }
  bool active() const { return active_; }

  // Makes the written file durable and gives it its final name. False, with the error
  // state set, when it cannot: the temporary file is then removed, except when another
  // process published a file of that name meanwhile (name_taken()), so that the caller
  // may publish it under another name.
  bool publish();
  bool publish_as(std::string_view final_path);
  bool name_taken() const { return active_ && name_taken_; }
  // Removes the temporary file; nothing appears under the final name.
  void discard();

 private:
  bool copy_existing();
  std::string final_;
  std::string temporary_;
  bool active_ = false;
  bool replaces_ = false;  // publishing replaces what stands at the final name
  bool name_taken_ = false;
};

// True when the last part of a host path is a symbolic link.
bool is_symbolic_link(std::string_view host_path);

}  // namespace host
