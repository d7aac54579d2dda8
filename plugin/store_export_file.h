// The file of one store's export (interchange or DXR), written through FICHIER_ASCII.
//
// Its path is the folder (letter case kept; an empty folder is the current folder) and a
// name made from the date and time; a name that is taken moves on to the next second, so
// that an export never adds to or replaces another export's file. The lines are written
// under a temporary name in the folder (host/published_file.h) and the file appears
// under its name only when it is complete: the other head office or the partner never
// picks up half a store. A file that cannot be created or written, or a store whose
// records cannot all be read, is logged ("Erreur de création du fichier PATH : REASON",
// "Erreur d'écriture du fichier PATH : REASON", the caller's read error) and sets the
// error flag; nothing of it appears.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/runtime/published_file.h"
#include "host/store/record_file.h"

namespace plugin {

class StoreExportFile {
 public:
  using NameMaker = std::function<std::string(int32_t date, int32_t time)>;

  // Chooses the path (and puts it into NAME_ASCII); returns the name.
  std::string choose(std::string_view folder, const NameMaker& name);
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }

  // Creates the file under its temporary name; false (logged, MYERROR set) when it
  // cannot be.
  bool create(uint8_t& MYERROR);
  // Adds a line; false (logged once, MYERROR set) when it cannot be written.
  bool add(const std::string& line, uint8_t& MYERROR);
  // Closes the file, reporting what could not be written.
  void close(uint8_t& MYERROR);
  // After a read of `walked`: when it failed (not the end of a walk, not an absent
  // record), the export cannot be complete: "Erreur de lecture du fichier ..." is logged,
  // MYERROR set, the file will not appear, and the result is true.
  bool abandon_on_read_failure(const host::RecordFile& walked, uint8_t& MYERROR);
  bool failed() const { return failed_; }
  // Closes the file if still open; publishes it under its name when `keep` and it was
  // written completely (under the next second's name when another process took the
  // name meanwhile), otherwise removes it.
  void finish(bool keep, uint8_t& MYERROR);

 private:
  void error(std::string_view what, uint8_t& MYERROR);
  void build_path(int32_t date, int32_t time);
  std::string folder_;
  NameMaker make_name_;
  int32_t date_ = 0, time_ = 0;
  std::string name_;
  std::string path_;
  host::PublishedFile publication_;
  bool open_ = false;
  bool failed_ = false;
};

}  // namespace plugin
