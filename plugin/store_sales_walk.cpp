// The run both store exports share (EXPORTVENTE, EXPORTVENTESPORT2000): the walk on
// ACTION over the store's days, tickets and detail lines.
#include "plugin/store_sales_walk.h"

#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/store/read_batch.h"
#include "host/store/records.h"
#include "host/window/window.h"

namespace plugin {

using namespace host;

StoreSalesWalk::StoreSalesWalk(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR,
                               std::string_view window_name, std::string_view gears,
                               std::initializer_list<RecordFile*> files)
    : DATE_FIN(DATE_FIN),
      NB_JOUR(NB_JOUR),
      CODE_MAG(CODE_MAG),
      MYERROR(MYERROR),
      wait_(window_name, gears),
      files_(files) {}

void StoreSalesWalk::open_files() {
  in_use_.use(files_);
  if (ACTION == 0 && !file_.create(MYERROR)) end_walk();
}

void StoreSalesWalk::walk() {
  wait_.open();
  // The walk reads the store's days under one snapshot: the file shows one state of the
  // records, and the many reads share one read transaction.
  {
    ReadBatch snapshot;
    while (wait_.window.accept())
      if (wait_.window.event() == Event::kTimer) step();
  }
  in_use_.release();
  wait_.close();
  file_.finish(worth_keeping(), MYERROR);
}

void StoreSalesWalk::end_walk() {
  if (ACTION < 1000) ACTION += 1000;
}

bool StoreSalesWalk::read_failed(const RecordFile& walked) {
  if (!file_.abandon_on_read_failure(walked, MYERROR)) return false;
  end_walk();
  return true;
}

bool StoreSalesWalk::write_line(const std::string& line) {
  if (file_.add(line, MYERROR)) return true;
  end_walk();
  return false;
}

void StoreSalesWalk::step() {
  if (ACTION == 0)
    start_step();
  else if (ACTION == 1)
    day_step();
  else if (ACTION == 2)
    ticket_step();
  else if (ACTION == 3)
    line_step();
  else if (ACTION >= 1000 && ACTION <= 2000)
    close_step();
  else
    wait_.window.post(Event::kCloseWindow);
}

void StoreSalesWalk::start_step() {
  wait_.set_text("Exportation des ventes");
  EV.DATE_ENT = DATE_FIN;
  EV.CODE_MAG = 0;
  ENTVTE.set_from(EV_K_DATE_MAG);
  CPT = 0;
  ACTION = 1;
  show_progress();
}

// The next sales day: one of another store is passed over.
void StoreSalesWalk::day_step() {
  if (CPT >= NB_JOUR) return void(ACTION += 1000);
  ENTVTE.next();
  if (read_failed(ENTVTE)) return;
  if (ERRORCODE() != 0) return void(ACTION += 1000);
  if (EV.CODE_MAG != CODE_MAG || !day_of_store()) return;
  CPT += 1;
  ACTION += 1;
  DEB.NO_ENT = EV.NO_ENT;
  DEB.CAISSE = 0;
  DEB.NO_TICKET = 0;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  show_progress();
}

// The next ticket of the day.
void StoreSalesWalk::ticket_step() {
  DEBIT.next();
  if (read_failed(DEBIT)) return;
  if (ERRORCODE() != 0 || DEB.NO_ENT != EV.NO_ENT) return void(ACTION -= 1);
  if (!ticket_begins()) return;
  ACTION += 1;
  DVT.NO_DEBIT = DEB.NO_DEBIT;
  DETVTE.set_from(DVT_K_NO_DEB);
  CPTDETVTE = 0;
  show_progress();
}

// The next detail line of the ticket.
void StoreSalesWalk::line_step() {
  DETVTE.next();
  if (read_failed(DETVTE)) return;
  if (ERRORCODE() == 0 && DVT.NO_DEBIT == DEB.NO_DEBIT) {
    CPTDETVTE += 1;
    detail_line();
    show_progress();
  } else {
    ACTION -= 1;
    ticket_ends();
  }
}

// Closing the file reports what could not be written.
void StoreSalesWalk::close_step() {
  file_closing();
  file_.close(MYERROR);
  ACTION += 2000;
  show_progress();
}

}  // namespace plugin
