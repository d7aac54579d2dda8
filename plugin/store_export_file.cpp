#include "plugin/store_export_file.h"

#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/dates.h"
#include "host/error_state.h"
#include "host/log_library.h"
#include "host/paths.h"
#include "host/text_file.h"

namespace plugin {

using namespace host;

std::string StoreExportFile::choose(std::string_view folder, const std::function<std::string(int32_t, int32_t)>& name) {
  int32_t date = TODAY(), time = CLOCK();
  std::string dir(clip(folder));
  std::string file;
  auto build = [&] {
    file = name(date, time);
    path_ = dir.empty() ? file : dir + "\\" + file;
  };
  for (build(); file_exists(path_); build()) next_second(date, time);
  NAME_ASCII = path_;
  return file;
}

void StoreExportFile::error(std::string_view what, uint8_t& MYERROR) {
  BOTLOG(std::string(what) + path_ + " : " + ERROR());
  MYERROR = 1;
  failed_ = true;
}

bool StoreExportFile::create(uint8_t& MYERROR) {
  NAME_ASCII = path_;
  bool opens = FICHIER_ASCII.Used == 0;
  use_file(FICHIER_ASCII);
  if (opens && !FICHIER_ASCII.is_open()) {
    error(cp("Erreur de création du fichier "), MYERROR);
    release_file(FICHIER_ASCII);
    return false;
  }
  open_ = created_ = true;
  return true;
}

bool StoreExportFile::add(const std::string& line, uint8_t& MYERROR) {
  if (!open_ || failed_) return false;
  ASCII.RECORD = line;
  FICHIER_ASCII.add();
  if (ERRORCODE() == 0) return true;
  error(cp("Erreur d'écriture du fichier "), MYERROR);
  return false;
}

void StoreExportFile::close(uint8_t& MYERROR) {
  if (!open_) return;
  bool closes = FICHIER_ASCII.Used == 1;
  release_file(FICHIER_ASCII);
  open_ = false;
  if (closes && ERRORCODE() != 0 && !failed_) error(cp("Erreur d'écriture du fichier "), MYERROR);
}

void StoreExportFile::finish(bool keep) {
  if (open_) {
    release_file(FICHIER_ASCII);
    open_ = false;
  }
  if (created_ && (!keep || failed_)) remove_file(path_);
}

}  // namespace plugin
