// The run both store exports share (the interchange export EXPORTVENTE and the DXR export
// EXPORTVENTESPORT2000): a wait window whose timer drives a step counter ACTION through
// the store's sales days from DATE_FIN backwards, their tickets and their detail lines,
// one record read per timer event, then the closing of the store's file.
//
//   ACTION 0       start: ENTVTE from (DATE_FIN, store 0) on EV:K_DATE_MAG, CPT = 0
//   ACTION 1       the next sales day; one of the store, counted in CPT, opens its tickets
//   ACTION 2       the next ticket of the day; it opens its detail lines (CPTDETVTE = 0)
//   ACTION 3       the next detail line of the ticket; after the last, back to 2
//   ACTION 1000+   the file is closed (2000 is added); then the window closes
//
// An export derives from StoreSalesWalk and writes its records in the hooks; the walk
// keeps the store's file, ends the run on a file that cannot be written or a record that
// cannot be read, and publishes the file when the export says it is worth keeping.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/data_library.h"
#include "host/store/record_file.h"
#include "plugin/store_export_file.h"
#include "plugin/wait_window.h"

namespace plugin {

class StoreSalesWalk {
 public:
  // `window_name`: the INI name of the wait window's place; `gears`: its image; `files`:
  // the record files the export reads, opened and released by the walk.
  StoreSalesWalk(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR, std::string_view window_name,
                 std::string_view gears, std::initializer_list<host::RecordFile*> files);
  virtual ~StoreSalesWalk() = default;

 protected:
  // Opens the record files and creates the store's file (unless the run already ended).
  void open_files();
  // The wait window and the walk, then the files closed and the store's file published
  // or removed.
  void walk();

  // The hooks of an export. A sales day of the store is in EV: false passes it over (not
  // counted). A ticket is in DEB: false after a read that failed. A detail line is in DVT,
  // CPTDETVTE its position. The ticket's lines are over. The file is about to close.
  // Whether the written file is worth keeping.
  virtual bool day_of_store() { return true; }
  virtual bool ticket_begins() { return true; }
  virtual void detail_line() = 0;
  virtual void ticket_ends() {}
  virtual void file_closing() {}
  virtual bool worth_keeping() const = 0;

  // The run goes to its closing steps: nothing more is read.
  void end_walk();
  // After a read of `walked`: true when it failed (not the end of a walk, not an absent
  // record), which ends the run; the file would lack what could not be read.
  bool read_failed(const host::RecordFile& walked);
  // Adds a line to the store's file; false (and the run ends) when it cannot be written.
  bool write_line(const std::string& line);

  const int32_t DATE_FIN, NB_JOUR, CODE_MAG;
  uint8_t& MYERROR;
  int32_t ACTION = 0;
  int32_t CPT = 0;
  int32_t CPTDETVTE = 0;
  StoreExportFile file_;

 private:
  void step();
  void start_step();
  void day_step();
  void ticket_step();
  void line_step();
  void close_step();
  void show_progress() { wait_.show_days(CPT, NB_JOUR); }

  WaitWindow wait_;
  std::vector<host::RecordFile*> files_;
  host::FilesInUse in_use_;
};

}  // namespace plugin
