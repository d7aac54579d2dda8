// The host data library: use counters, standard warnings, window positions, menu
// registration (INSERT_PLUGINS), bar codes (EANZABO, GENCODZABO).
#include "host/library/data_library.h"

#include <mutex>
#include <optional>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/window_place_ini.h"
#include "host/runtime/ini.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "host/window/window.h"

namespace host {

void CheckOpen(RecordFile& file, int) { file.open(); }
void CheckOpen(TextFile& file, int) { file.open(); }

bool use_file(RecordFile& file) {
  bool opens = file.uses_ == 0;
  if (opens) CheckOpen(file, 1);
  file.uses_ += 1;
  return opens;
}

bool use_file(TextFile& file) {
  bool opens = file.uses_ == 0;
  if (opens) CheckOpen(file, 1);
  file.uses_ += 1;
  return opens;
}

bool use_file_for_reading(TextFile& file) {
  bool opens = file.uses_ == 0;
  if (opens) file.open_for_reading();
  file.uses_ += 1;
  return opens;
}

bool release_file(RecordFile& file) {
  if (file.uses_ == 0 || --file.uses_ > 0) return false;
  file.close();
  return true;
}

bool release_file(TextFile& file) {
  if (file.uses_ == 0 || --file.uses_ > 0) return false;
  file.close();
  return true;
}

void FilesInUse::use(const std::vector<RecordFile*>& files) {
  for (RecordFile* f : files) {
    use_file(*f);
    files_.push_back(f);
  }
}

void FilesInUse::release() {
  for (RecordFile* f : files_) release_file(*f);
  files_.clear();
}

std::string read_error_text(std::string_view file, std::string_view reason) {
  return "Erreur de lecture du fichier " + std::string(file) + " : " + std::string(reason);
}

void StandardWarning(int code, std::string_view text) {
  std::string message;
  if (code == kWarnRecordFetchError) {
    message = read_error_text(text, ERROR());
  } else if (code == kWarnViewOpenError) {
    message = cp("Impossible de préparer la lecture des enregistrements") +
              (text.empty() ? "" : " du fichier " + std::string(text)) + " : " + ERROR();
  } else {
    message = "Avertissement " + std::to_string(code) + (text.empty() ? "" : " : " + std::string(text));
  }
  MESSAGE(message, "Attention", "EXCLAMATION");
}

void INIRestoreWindow(std::string_view procedure, std::string_view ini_file) {
  Window* w = Window::top();
  if (!w) return;
  // Only a place and size that were kept: a window never kept opens where the screen
  // puts it, at the size its contents need.
  if (auto place = read_window_place(procedure, ini_file)) w->set_place(*place);
}

void INISaveWindow(std::string_view procedure, std::string_view ini_file) {
  Window* w = Window::top();
  if (!w) return;
  // A window no screen showed and that was never kept has no place: the keys stay.
  if (auto place = w->place()) write_window_place(procedure, *place, ini_file);
}

namespace {
std::vector<PluginEntry>& plugins() {
  static std::vector<PluginEntry> entries;
  return entries;
}
}  // namespace

void INSERT_PLUGINS(std::string_view procedure, std::string_view caption, double real, int32_t integer) {
  plugins().push_back({std::string(procedure), std::string(caption), real, integer});
}

const std::vector<PluginEntry>& registered_plugins() { return plugins(); }
void clear_registered_plugins() { plugins().clear(); }

int ean13_check_digit(std::string_view d) {
  int sum = 0;
  for (size_t i = 0; i < 12 && i < d.size(); ++i) sum += (d[i] - '0') * (i % 2 ? 3 : 1);
  return (10 - sum % 10) % 10;
}

std::string EANZABO(uint32_t critmod, uint8_t size) {
  std::string twelve = "2" + FORMAT(critmod % 1000000000u, "@n09") + FORMAT(size % 100, "@n02");
  return twelve + char('0' + ean13_check_digit(twelve));
}

std::string GENCODZABO(uint32_t critmod, uint8_t size) {
  // The smallest other bar code of the article, among its EANART records; the EANART
  // buffer is left as the caller had it.
  const std::string internal = EANZABO(critmod, size);
  const int64_t internal_code = std::stoll(internal);
  const EanartRecord kept = E_ART;
  use_file(EANART);
  std::optional<int64_t> smallest;
  E_ART.NO_CRITMOD = critmod;
  E_ART.TAILLE = size;
  EANART.set_from(E_ART_K_HOST_CRIT_TAI);
  for (EANART.next(); ERRORCODE() == 0 && E_ART.NO_CRITMOD == critmod && E_ART.TAILLE == size; EANART.next())
    if (E_ART.EAN13.units != internal_code && (!smallest || E_ART.EAN13.units < *smallest))
      smallest = E_ART.EAN13.units;
  release_file(EANART);
  E_ART = kept;
  clear_error();
  return smallest ? FORMAT(*smallest, "@n013") : internal;
}

}  // namespace host
