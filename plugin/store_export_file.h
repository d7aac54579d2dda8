// The file of one store's export (interchange or DXR), written through FICHIER_ASCII.
//
// Its path is the folder (letter case kept; an empty folder is the current folder) and a
// name made from the date and time; a name that is taken moves on to the next second, so
// that an export never adds to or removes another export's file. A file that cannot be
// created or written is logged ("Erreur de création du fichier PATH : REASON",
// "Erreur d'écriture du fichier PATH : REASON") and sets the error flag. At the end, a
// file that holds nothing worth keeping, or that could not be written completely, is
// removed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plugin {

class StoreExportFile {
 public:
  // Chooses the path (and puts it into NAME_ASCII); returns the name.
  std::string choose(std::string_view folder, const std::function<std::string(int32_t date, int32_t time)>& name);
  const std::string& path() const { return path_; }

  // Creates the file; false (logged, MYERROR set) when it cannot be.
  bool create(uint8_t& MYERROR);
  // Adds a line; false (logged once, MYERROR set) when it cannot be written.
  bool add(const std::string& line, uint8_t& MYERROR);
  // Closes the file, reporting what could not be written.
  void close(uint8_t& MYERROR);
  bool failed() const { return failed_; }
  // Closes the file if still open, and removes it unless `keep` and it was written
  // completely.
  void finish(bool keep);

 private:
  void error(std::string_view what, uint8_t& MYERROR);
  std::string path_;
  bool open_ = false;
  bool created_ = false;
  bool failed_ = false;
};

}  // namespace plugin
