// The stock counters an interchange import keeps (its option "keep the stock"): the
// article records of its lines, counted in memory and written back once when the lines
// are done, and what each counted line moved, so that a line replaced or deleted later
// gives back exactly that.
//
// The import is the only writer of ARTICLE while it runs (its transaction keeps others
// out) and nothing reads the counters before its end: each article record is read once.
// Only a move the counters did not make in full (a counter stopped at 0 or at 65535) is
// remembered, in the plug-in's own file MOUVSTOCK; giving back any other is giving back
// the line's quantity.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>

#include "host/store/record_file.h"
#include "host/store/records.h"

namespace plugin {

class ImportStock {
 public:
  // The import's checks of the read or the write just made: false ends the run.
  using ReadCheck = std::function<bool(const host::RecordFile&)>;
  using WriteCheck = std::function<bool(const std::string& error_prefix)>;

  // `keep_stock`: the import's GESTIONSTOCK is 1. `NO_ART`: the import's next article
  // number, taken by the article records it makes.
  ImportStock(bool keep_stock, uint32_t& NO_ART, ReadCheck read_ok, WriteCheck written);

  // The counters of a line about to be written, and its MAJ (2 once counted). `known`
  // is false for a line the import adds, which can have no move remembered yet.
  void CALCULSTOCK(host::DetvteRecord& line, bool known);
  // A counted line that is replaced or deleted gives back what it moved, so that the
  // counters end as if only the new line had been sold.
  void MOINSTOCK(const host::DetvteRecord& line);
  // A line deleted without giving back its stock: its remembered move goes.
  void forget(uint32_t no_detvte) { moves_[no_detvte] = Move{}; }
  // The counted article records written back (new ones added, the others rewritten),
  // then the remembered moves; returns how many article records moved. Stops at the
  // first check that fails.
  int64_t store();

 private:
  struct Move {
    int32_t sold = 0;      // ART:QTE_VENDUE
    int32_t reduced = 0;   // ART:QTE_REMISE
    bool counted = false;  // false: nothing to remember (any record of it goes)
  };
  struct Article {
    host::ArticleRecord art;
    bool stored = false;  // the record exists in ARTICLE
    bool changed = false;
  };

  Article* fetch(const host::DetvteRecord& line, bool create);
  Move count(Article& r, const host::DetvteRecord& line, int64_t q, int64_t pvt);
  Move move_of(uint32_t no_detvte);
  bool store_articles();
  void store_moves();

  bool keep_stock_;
  uint32_t& NO_ART_;
  ReadCheck read_ok_;
  WriteCheck written_;
  std::map<std::tuple<uint32_t, uint8_t, uint16_t>, Article> articles_;  // by criterion, size, store
  std::unordered_map<uint32_t, Move> moves_;                             // by NO_DETVTE
  int64_t changed_ = 0;
};

}  // namespace plugin
