// The file of one store's export: its name, its creation, its publication.
#include "plugin/store_export_file.h"

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/runtime/paths.h"
#include "host/runtime/text_file.h"

namespace plugin {

using namespace host;

namespace {

// How many later seconds a file may move on to when its name is taken at publishing.
constexpr int kPublishAttempts = 60;

}  // namespace

// The date and time are kept so that finish() can move on from the last name tried. With an empty
// folder the path is the bare name.
void StoreExportFile::build_path(int32_t date, int32_t time) {
  date_ = date;
  time_ = time;
  name_ = make_name_(date, time);
  path_ = folder_.empty() ? name_ : folder_ + "\\" + name_;
}

// The current date and time are tried first, then each next second, until the path neither exists
// nor is a symbolic link. For example, when the name made for the current second exists,
// next_second advances one second and the name is rebuilt.
std::string StoreExportFile::choose(std::string_view folder, const NameMaker& name) {
  folder_ = std::string(clip(folder));
  make_name_ = name;
  int32_t date = TODAY(), time = CLOCK();
  for (build_path(date, time); file_exists(path_) || is_symbolic_link(path_); build_path(date, time))
    next_second(date, time);
  NAME_ASCII = path_;
  return name_;
}

void StoreExportFile::error(std::string_view what, uint8_t& MYERROR) {
  BOTLOG(std::string(what) + path_ + " : " + ERROR());
  MYERROR = 1;
  failed_ = true;
}

bool StoreExportFile::create(uint8_t& MYERROR) {
  // The publication creates the temporary file. FICHIER_ASCII opens it because NAME_ASCII names
  // the temporary path for that one call and is then set back to the final path.
  if (!publication_.begin(path_, PublishedFile::Existing::kRefuse)) {
    error(cp("Erreur de création du fichier "), MYERROR);
    return false;
  }
  NAME_ASCII = publication_.temporary_path();
  bool opens = use_file(FICHIER_ASCII);
  NAME_ASCII = path_;
  if (opens && !FICHIER_ASCII.is_open()) {
    error(cp("Erreur de création du fichier "), MYERROR);
    release_file(FICHIER_ASCII);
    publication_.discard();
    return false;
  }
  open_ = true;
  return true;
}

bool StoreExportFile::add(const std::string& line, uint8_t& MYERROR) {
  // Once a failure is recorded, later lines are dropped unwritten, so the error is logged only
  // once.
  if (!open_ || failed_) return false;
  ASCII.RECORD = line;
  FICHIER_ASCII.add();
  if (ERRORCODE() == 0) return true;
  error(cp("Erreur d'écriture du fichier "), MYERROR);
  return false;
}

void StoreExportFile::close(uint8_t& MYERROR) {
  if (!open_) return;
  bool closes = release_file(FICHIER_ASCII);
  open_ = false;
  // A write error that only surfaces when the file is released is logged, unless one already was.
  if (closes && ERRORCODE() != 0 && !failed_) error(cp("Erreur d'écriture du fichier "), MYERROR);
}

bool StoreExportFile::abandon_on_read_failure(const RecordFile& walked, uint8_t& MYERROR) {
  if (!is_read_failure(ERRORCODE())) return false;
  if (!failed_) {
    BOTLOG(read_error_text(walked.name(), ERROR()));
    MYERROR = 1;
    failed_ = true;
  }
  return true;
}

void StoreExportFile::finish(bool keep, uint8_t& MYERROR) {
  if (open_) close(MYERROR);
  if (!publication_.active()) return;
  if (!keep || failed_) {
    publication_.discard();
    return;
  }
  // Each taken name moves one second on from the last name tried, up to 60 times. Any other
  // publishing failure, or 60 taken names, is logged as a write error and the temporary file is
  // removed.
  for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
    if (publication_.publish_as(path_)) return;
    if (!publication_.name_taken()) break;
    // Another process published a file of this name meanwhile: the next second's.
    int32_t date = date_, time = time_;
    next_second(date, time);
    build_path(date, time);
  }
  error(cp("Erreur d'écriture du fichier "), MYERROR);
  publication_.discard();
}

}  // namespace plugin
