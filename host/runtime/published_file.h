// A file that another system picks up (the accounting side, another head office, a
// partner network) appears under its final name whole or not at all.
//
// It is written under a temporary name in its target folder: "." + final name + "." +
// process id + "@" + host name + ".tmp", hidden and with an extension that no pickup of
// export files matches. The temporary file is created exclusively and never through a
// symbolic link. publish() pushes it to the disk and renames it to its final name, then
// makes the rename itself durable. A file that is not published is removed: by
// discard(), by the destructor, or by the handler of the stop signals
// (host/interruption.h). The temporary files of runs of this machine whose process is
// gone (killed outright) are removed by the next file begun in the same folder.
//
// A file whose publication is vouched for by records (the accounting export's days,
// host/runtime/publication_journal.h) is first staged: pushed to the disk and renamed to
// its pending name, "." + final name + "." + process id + "@" + host name + ".pub", which
// no stop and no clean-up removes. Only the run that staged it, or the recovery of its
// journal, publishes or removes it.
//
// What stands at the final name decides (`Existing`): an export never replaces another
// file (kRefuse), a run that continues a file copies it into the temporary file first and
// publishing replaces it with the continued whole (kContinue), and a file rewritten whole,
// such as the INI file, just replaces it (kReplace). Only kReplace accepts a symbolic link
// at the final name, which it replaces (the link, never its target). A continued file
// is locked (host/runtime/file_lock.h) from before its copy until it is published or
// discarded, so that two runs continuing it take turns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/runtime/file_lock.h"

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
  // Removes the temporary (or pending) file; nothing appears under the final name.
  void discard();

  // Pushes the written file to the disk and gives it its pending name (a host path,
  // pending_path()); from then on a stop leaves it in place. False, with the error state
  // set, when it cannot: the file is then removed.
  bool stage();
  bool staged() const { return active_ && staged_; }
  const std::string& pending_path() const { return pending_; }
  // Forgets a staged file without removing it: the journal's recovery publishes it.
  void keep_for_recovery();
  // The bytes this run wrote after what it copied of the file it continues.
  int64_t tail_bytes() const;

 private:
  bool copy_existing();
  const std::string& current_path() const { return staged_ ? pending_ : temporary_; }
  std::string final_;
  std::string temporary_;
  std::string pending_;
  int64_t copied_bytes_ = 0;
  bool active_ = false;
  bool staged_ = false;
  bool replaces_ = false;  // publishing replaces what stands at the final name
  bool name_taken_ = false;
  FileLock lock_;  // held while a continued file is being written
};

// Publishes a staged file left by a run that stopped before it could (its journal
// names it): the current content of `final_path` followed by the last `tail_bytes` of
// `pending_path`. When the final file is still what the run copied, the pending file
// simply takes its place; when it was continued or picked up meanwhile, the run's own
// lines are added to what stands there now. The caller holds the final file's lock.
// A pending file that is gone was published already. False, with the error state set,
// when it cannot be done.
bool finish_staged_publication(std::string_view pending_path, std::string_view final_path, int64_t tail_bytes);

// This machine's name as it appears in temporary file names.
const std::string& machine_name();

// True when the last part of a host path is a symbolic link.
bool is_symbolic_link(std::string_view host_path);

}  // namespace host
