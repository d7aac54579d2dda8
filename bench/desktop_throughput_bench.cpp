// An accounting export run from the desktop against the same run headless: the timer
// events of the progress window come back to back while no input waits, the screen gets
// its turn every 20 ms.
//
//   QT_QPA_PLATFORM=offscreen build/desktop_throughput_bench [STORES DAYS TICKETS]   (default 5 90 120)
//
// Goal: the desktop run takes at most 1.3 times the headless run.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_office.h"
#include "export_compta/checksum.h"
#include "export_compta/export_process.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/store/record_store.h"
#include "host/store/records.h"
#include "host/window/desktop/qt_backend.h"
#include "host/window/headless.h"

using namespace host;

namespace {

double export_run(const char* file) {
  return bench::seconds([file] {
    for (RecordFile* f : {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE}) use_file(*f);
    CheckOpen(CONTROLEXPORT, 1);
    uint8_t tmag[1000] = {}, failed = 0;
    plugin::EXPORTVTE(INT32_MIN, INT32_MAX, tmag, 0, 0, file, failed, 1);
    for (RecordFile* f : {&ARTICLE, &BANK, &DEBIT, &DETVTE, &EANART, &ENTVTE, &MAGASIN, &MEMBRE}) release_file(*f);
    CONTROLEXPORT.close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    static char stores[] = "5";
    static char* defaults[] = {argv[0], stores, nullptr};
    argc = 2;
    argv = defaults;
  }
  bench::BenchOffice office(argc, argv, "zabo-desktop-bench");
  if (!office.fill()) return 1;
  install_headless();
  LOGBOTNAMEFILE();
  export_run("warm.csv");  // both runs find the records in the caches
  double headless_s = export_run("headless.csv");
  if (!install_desktop(argc, argv)) {
    std::fprintf(stderr, "no display: run with QT_QPA_PLATFORM=offscreen\n");
    return 1;
  }
  double desktop_s = export_run("desktop.csv");
  std::printf("headless: %.2f s, desktop: %.2f s\n", headless_s, desktop_s);
  std::printf("desktop / headless: %.2f (goal: at most 1.30)\n", desktop_s / headless_s);
  return 0;
}
