// The host data library: opening files through their use counters, the standard
// warnings, window positions, menu registration, the host's own selection windows and the
// article bar codes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/runtime/text_file.h"
#include "host/store/record_file.h"

namespace host {

// Opens a file for the plug-in, creating it when it does not exist. The error state says
// whether it worked.
void CheckOpen(RecordFile& file, int option);
void CheckOpen(TextFile& file, int option);

// A procedure's opening step for one file: CheckOpen when its use counter is 0, then
// counter + 1; true when this use opened it. The closing step: counter - 1, and close at
// 0; true when this release closed it.
bool use_file(RecordFile& file);
bool use_file(TextFile& file);
// The opening step of a text file that is only read (an interchange file to import):
// opened read-only, never created.
bool use_file_for_reading(TextFile& file);
bool release_file(RecordFile& file);
bool release_file(TextFile& file);

// Record files in use for a procedure's run: used at construction (or by use()), released
// by release() or at the end of the scope, whichever comes first.
class FilesInUse {
 public:
  FilesInUse() = default;
  explicit FilesInUse(std::initializer_list<RecordFile*> files) { use(files); }
  ~FilesInUse() { release(); }
  FilesInUse(const FilesInUse&) = delete;
  FilesInUse& operator=(const FilesInUse&) = delete;

  void use(std::initializer_list<RecordFile*> files) { use(std::vector<RecordFile*>(files)); }
  void use(const std::vector<RecordFile*>& files);
  // Releases the files, in the order they were used.
  void release();

 private:
  std::vector<RecordFile*> files_;
};

constexpr int kWarnRecordFetchError = 35;
constexpr int kWarnViewOpenError = 36;
// Shows the host's standard warning (35: a read failed, naming the file; 36: a record
// walk could not be prepared, naming the file when given).
void StandardWarning(int code, std::string_view text = "");
// The line of a read that failed: "Erreur de lecture du fichier FILE : REASON" (the text of
// the standard warning 35, also logged by the runs).
std::string read_error_text(std::string_view file, std::string_view reason);

// Window position and size of the innermost open window, kept in the INI file under the
// procedure's name (the keys: host/library/window_place_ini.h). A window that no screen
// shows and that was never kept saves nothing.
void INIRestoreWindow(std::string_view procedure, std::string_view ini_file);
void INISaveWindow(std::string_view procedure, std::string_view ini_file);

// Menu entries registered by plug-ins.
struct PluginEntry {
  std::string procedure;  // as registered: "exportvteW"
  std::string caption;    // as passed, terminating zero byte included
  double real = 0;
  int32_t integer = 0;
};
void INSERT_PLUGINS(std::string_view procedure, std::string_view caption, double real, int32_t integer);
const std::vector<PluginEntry>& registered_plugins();
void clear_registered_plugins();

// The host's store selection window: ticks element c + 1 of the 1,000-element array for
// store code c. Cancelling leaves the array as it was.
void L_SEL_MAG(uint8_t* TMAG);
// The host's sub-family lookup: with GlobalRequest 4, on GlobalResponse 1 the chosen
// sub-family is in the SOUS_FAMILLE record buffer.
void LS_RFS();

// The article's internal 13-digit bar code: "2", the model criterion in 9 digits, the
// size in 2 digits and the EAN-13 check digit (criterion and size beyond those widths
// keep their last digits).
std::string EANZABO(uint32_t critmod, uint8_t size);
// The article's supplier bar code: the smallest EANART code of that criterion and size
// that is not its internal code; the internal code when it has none.
std::string GENCODZABO(uint32_t critmod, uint8_t size);
// The EAN-13 check digit of 12 digits.
int ean13_check_digit(std::string_view twelve_digits);

}  // namespace host
