// The rows a transaction under the write lock added to a table past the last rows the
// server held when the transaction first used the table, kept in the order they were
// added, sent or not: a walk that begins among them (the tickets and lines an import has
// just added, walked again to check them) needs no round trip, and does not make the
// connection wait for the rows still being stored.
//
// Only keys whose first part is a whole number in ascending order can tell: a walk on such
// a key from a first part past the server's last reads added rows only. A key stays known
// while the rows come in the order of its first part (row numbers grow as rows are added)
// and no other write puts a row past the server's last; otherwise its walks go to the
// server, as do all of them once too many rows were added to keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/store/schema.h"

namespace host {

using RowValues = std::vector<std::string>;  // one text per field, in the schema's order

// Two values of a field as the server gives them: whole numbers by value, texts byte by
// byte (as the server compares UTF-8 texts in the "C" collation). Below 0 when `a` comes
// first.
int compare_field_values(const FieldDef& f, const std::string& a, const std::string& b);

class AddedRows {
 public:
  // `last`: for each key whose first part can tell, the server's largest first part
  // (INT64_MIN for an empty table).
  AddedRows(const FileSchema& schema, std::vector<std::pair<int, int64_t>> last);

  // True when a walk on `key` from the first part `first` reads added rows only.
  bool covers(int key, const std::string& first) const;
  // The rows added whose first part of `key` is `first`, in the key's order then the
  // order they were added. Only where covers() says so.
  std::vector<std::pair<int64_t, RowValues>> group(int key, const std::string& first) const;
  // The first part after `first` among the rows added; empty at their end.
  std::string next_first(int key, const std::string& first) const;
  // The server's largest first part of `key` when the rows began to be kept, if the key
  // is one that can tell.
  std::optional<int64_t> server_last(int key) const;

  // A row added, with a row number above those of the rows added before it.
  void added(int64_t row, const RowValues& values);
  // A row put on the server outside that order (its unique values needed the server's
  // check).
  void inserted_elsewhere(const RowValues& values);
  // A row rewritten, added or not.
  void rewritten(int64_t row, const RowValues& values);
  void erased(int64_t row);
  // The table was emptied: every row from now on is an added one.
  void emptied();

 private:
  struct KeyState {
    int key;
    int64_t server_last;
    bool known = true;
    std::vector<int64_t> firsts;  // each added row's first part, in the order added
  };
  int64_t first_of(const KeyState& k, const RowValues& values) const;
  const KeyState* state(int key) const;
  // The index of an added row, or -1.
  int64_t index_of(int64_t row) const;
  void forget_all();

  const FileSchema& schema_;
  std::vector<KeyState> keys_;
  std::vector<int64_t> rows_;
  std::vector<RowValues> values_;
  std::vector<bool> erased_;
};

}  // namespace host
