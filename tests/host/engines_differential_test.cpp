// The two engines of the record store side by side: seeded random sequences of gets,
// adds, rewrites, deletes, walks forward and back from random keys, streams and
// transactions (committed and taken back), on a small and a large table, run on SQLite
// and on PostgreSQL at once, every answer compared. A sequence whose answers differ is
// shrunk to the fewest operations that still make them differ, and printed.
//
// It runs in the PostgreSQL pass of the tests (it needs a server: skipped on SQLite
// alone). ZABOWIN_DIFF_SEQUENCES sets how many sequences (bench/engines_differential.sh
// runs many), ZABOWIN_DIFF_SEED the first seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/base/error_state.h"
#include "host/base/text.h"
#include "host/store/database_location.h"
#include "host/store/pg_store.h"
#include "host/store/record_store.h"
#include "host/store/schema.h"
#include "host/store/sqlite_store.h"
#include "tests/temp_office.h"

namespace host {
namespace {

struct DiffRecord {
  uint32_t ID;
  int32_t A;
  Text<6> T;
  int32_t B;
};

// A unique whole-number key, a key on two numbers (the second descending) and a text key:
// every kind of key the engines' caches treat apart.
FileSchema diff_schema(const char* storage) {
  return FileSchema(storage, "DF", storage, sizeof(DiffRecord),
                    {HOST_FIELD(DiffRecord, ID, kULong), HOST_FIELD(DiffRecord, A, kLong),
                     HOST_FIELD(DiffRecord, T, kText, 6), HOST_FIELD(DiffRecord, B, kLong)},
                    {{"K_ID", {{"ID"}}, true}, {"K_A_B", {{"A"}, {"B", true}}}, {"K_T", {{"T"}}}});
}
const FileSchema kSmall = diff_schema("DIFFSMALL");
const FileSchema kLarge = diff_schema("DIFFLARGE");

const char* const kTexts[] = {"", "a", "ab", "b", "zz", "\xE9t"};

// One operation of a sequence, as data so that a sequence can be replayed and shrunk.
struct Op {
  enum Kind { kGet, kGetRow, kInsert, kUpdate, kErase, kWalk, kBegin, kCommit, kRollback, kStream, kEndStream };
  Kind kind;
  int key = 0;  // kGet, kWalk
  WalkStart start = WalkStart::kFirst;
  bool backward = false;
  int reads = 0;     // kWalk: records read
  int target = 0;    // a record of the sequence, by the order it was added (kGetRow, kUpdate, kErase, kWalk)
  DiffRecord rec{};  // kGet (key values), kInsert, kUpdate
};

std::string describe(const DiffRecord& r) {
  std::ostringstream s;
  s << "{ID " << r.ID << ", A " << r.A << ", T '" << r.T.clipped() << "', B " << r.B << "}";
  return s.str();
}

std::string describe(const Op& op) {
  static const char* const names[] = {"get",   "get_row", "insert",   "update", "erase",     "walk",
                                      "begin", "commit",  "rollback", "stream", "end_stream"};
  std::ostringstream s;
  s << names[op.kind];
  if (op.kind == Op::kGet || op.kind == Op::kWalk) s << " key " << kSmall.keys[size_t(op.key)].name;
  if (op.kind == Op::kWalk) {
    static const char* const starts[] = {"first", "from", "after", "at"};
    s << " " << starts[int(op.start)] << (op.backward ? " backward" : "") << " x" << op.reads << " record #"
      << op.target;
  }
  if (op.kind == Op::kGetRow || op.kind == Op::kUpdate || op.kind == Op::kErase) s << " record #" << op.target;
  if (op.kind == Op::kGet || op.kind == Op::kWalk || op.kind == Op::kInsert || op.kind == Op::kUpdate)
    s << " " << describe(op.rec);
  return s.str();
}

std::vector<FieldValue> key_values(const FileSchema& schema, int key, const DiffRecord& r) {
  std::vector<FieldValue> values;
  for (const KeyPart& part : schema.keys[size_t(key)].parts) {
    const char* name = schema.fields[size_t(part.field)].name;
    FieldValue v;
    if (std::string(name) == "T") {
      v.is_text = true;
      v.text = std::string(r.T.clipped());
    } else {
      v.number = std::string(name) == "ID" ? r.ID : std::string(name) == "A" ? r.A : r.B;
    }
    values.push_back(v);
  }
  return values;
}

// One engine running a sequence: its store, and its row number of each record the
// sequence added (records keep the sequence's numbers, whatever row the engine gave).
class Side {
 public:
  Side(RecordStore& store, const FileSchema& schema) : store_(store), schema_(schema) {}

  // Runs `op`; the answer, as text, is what the two engines must agree on.
  std::string run(const Op& op) {
    std::ostringstream out;
    switch (op.kind) {
      case Op::kGet: {
        DiffRecord r{};
        int64_t row = 0;
        ReadResult res = store_.get(schema_, op.key, key_values(schema_, op.key, op.rec), &r, row);
        out << read(res, r, row);
        break;
      }
      case Op::kGetRow: {
        DiffRecord r{};
        int64_t row = row_of(op.target);
        ReadResult res = row ? store_.get_row(schema_, row, &r) : ReadResult::kNone;
        out << read(res, r, row);
        break;
      }
      case Op::kInsert: {
        int64_t row = 0;
        bool ok = store_.insert(schema_, &op.rec, row);
        out << ok << code(ok);
        added_.push_back(ok ? row : 0);
        if (ok) {
          sequence_of_[row] = int(added_.size()) - 1;
          if (store_.in_transaction()) added_in_transaction_.push_back(int(added_.size()) - 1);
        }
        break;
      }
      case Op::kUpdate: {
        int64_t row = row_of(op.target);
        ReadResult res = row ? store_.update(schema_, row, &op.rec) : ReadResult::kNone;
        out << int(res) << code(res != ReadResult::kFailed);
        break;
      }
      case Op::kErase: {
        int64_t row = row_of(op.target);
        if (!row) break;
        bool ok = store_.erase(schema_, row);
        out << ok << code(ok);
        if (ok) forget(op.target);
        break;
      }
      case Op::kWalk:
        out << walk(op);
        break;
      case Op::kBegin: {
        bool ok = store_.begin_transaction(1);
        out << ok << code(ok);
        if (ok) added_in_transaction_.clear();
        break;
      }
      case Op::kCommit: {
        bool ok = store_.commit();
        out << ok << code(ok);
        added_in_transaction_.clear();
        break;
      }
      case Op::kRollback: {
        bool ok = store_.rollback();
        out << ok << code(ok);
        for (int n : added_in_transaction_) forget(n);  // gone with the transaction
        added_in_transaction_.clear();
        break;
      }
      case Op::kStream:
        out << store_.begin_stream();
        break;
      case Op::kEndStream:
        out << store_.end_stream();
        break;
    }
    return out.str();
  }

  // Ends whatever a sequence left open and empties the table.
  void reset() {
    if (store_.in_transaction()) store_.rollback();
    for (int i = 0; i < 1000 && store_.grouping(); ++i) store_.end_stream();
    store_.erase_all(schema_);
    added_.clear();
    sequence_of_.clear();
    added_in_transaction_.clear();
  }

  // The key values and row of a record the sequence added, for a walk's start.
  int64_t row_of(int n) const { return n >= 0 && size_t(n) < added_.size() ? added_[size_t(n)] : 0; }

 private:
  std::string code(bool ok) const { return ok ? "" : " code " + std::to_string(ERRORCODE()); }

  std::string read(ReadResult res, const DiffRecord& r, int64_t row) {
    if (res == ReadResult::kNone) return "none";
    if (res == ReadResult::kFailed) return "failed" + code(false);
    auto known = sequence_of_.find(row);
    return "#" + (known == sequence_of_.end() ? std::string("?") : std::to_string(known->second)) + " " + describe(r);
  }

  std::string walk(const Op& op) {
    // A walk from a record (after it, or at it) starts from its key values and row, as
    // the record files do; from a record that is gone, it starts from the values given.
    WalkStart start = op.start;
    std::vector<FieldValue> values;
    int64_t row = 0;
    if (start == WalkStart::kAfter || start == WalkStart::kAt) {
      DiffRecord current{};
      row = row_of(op.target);
      if (row && store_.get_row(schema_, row, &current) == ReadResult::kFound) {
        values = key_values(schema_, op.key, current);
      } else {
        start = WalkStart::kFrom;
        row = 0;
      }
    }
    if (start == WalkStart::kFrom) values = key_values(schema_, op.key, op.rec);
    RecordWalk* w = store_.walk(schema_, {op.key, start, op.backward}, values, row);
    if (!w) return "no walk" + code(false);
    std::string seen;
    for (int i = 0; i < op.reads; ++i) {
      DiffRecord r{};
      int64_t at = 0;
      ReadResult res = w->next(&r, at);
      seen += read(res, r, at) + "; ";
      if (res != ReadResult::kFound) break;
    }
    w->stop();
    return seen;
  }

  void forget(int n) {
    if (size_t(n) >= added_.size() || !added_[size_t(n)]) return;
    sequence_of_.erase(added_[size_t(n)]);
    added_[size_t(n)] = 0;
  }

  RecordStore& store_;
  const FileSchema& schema_;
  std::vector<int64_t> added_;                    // the engine's row of each record added, 0 once gone
  std::unordered_map<int64_t, int> sequence_of_;  // engine row -> the sequence's number
  std::vector<int> added_in_transaction_;
};

// A random sequence: a first part that fills the table (in one transaction), then `length`
// operations drawn around what the records hold, so that keys collide and walks meet
// the records just written.
struct Sequence {
  bool large = false;
  std::vector<Op> fill;
  std::vector<Op> ops;
};

DiffRecord random_record(std::mt19937& rnd, int records) {
  DiffRecord r{};
  r.ID = uint32_t(1 + rnd() % uint32_t(records * 2 + 10));
  r.A = int32_t(rnd() % 12);
  r.T = kTexts[rnd() % std::size(kTexts)];
  r.B = int32_t(rnd() % 40);
  return r;
}

Sequence make_sequence(unsigned seed, int length) {
  std::mt19937 rnd(seed);
  Sequence s;
  s.large = seed % 8 == 0;
  int records = s.large ? 2600 : int(rnd() % 40);
  s.fill.push_back({Op::kBegin});
  for (int i = 0; i < records; ++i) {
    Op op{Op::kInsert};
    op.rec = random_record(rnd, records);
    op.rec.ID = uint32_t(i * 2 + 1);  // unique, with room between for later adds
    s.fill.push_back(op);
  }
  s.fill.push_back({Op::kCommit});
  int added = records;
  for (int i = 0; i < length; ++i) {
    Op op{Op::Kind(0)};
    unsigned pick = rnd() % 100;
    op.kind = pick < 18   ? Op::kGet
              : pick < 23 ? Op::kGetRow
              : pick < 40 ? Op::kInsert
              : pick < 55 ? Op::kUpdate
              : pick < 62 ? Op::kErase
              : pick < 84 ? Op::kWalk
              : pick < 89 ? Op::kBegin
              : pick < 93 ? Op::kCommit
              : pick < 96 ? Op::kRollback
              : pick < 98 ? Op::kStream
                          : Op::kEndStream;
    op.key = int(rnd() % 3);
    op.start = WalkStart(rnd() % 4);
    op.backward = rnd() % 4 == 0;
    op.reads = 1 + int(rnd() % 12);
    op.target = added ? int(rnd() % uint32_t(added)) : 0;
    op.rec = random_record(rnd, records);
    if (op.kind == Op::kInsert) ++added;
    s.ops.push_back(op);
  }
  return s;
}

class EnginesSideBySide : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    std::string url = database_url();
    if (!is_postgresql_url(url)) GTEST_SKIP() << "compares SQLite with a PostgreSQL server (its test pass)";
    sqlite_ = open_sqlite_store();
    pg_ = open_pg_store(url);
    ASSERT_TRUE(sqlite_ && pg_) << ERROR();
    for (RecordStore* store : {sqlite_.get(), pg_.get()})
      for (const FileSchema* schema : {&kSmall, &kLarge}) ASSERT_TRUE(store->create_storage(*schema)) << ERROR();
  }

  // Both engines' tables emptied, then filled as the sequence begins.
  static void fill(Side& a, Side& b, const Sequence& s) {
    a.reset();
    b.reset();
    for (const Op& op : s.fill) {
      a.run(op);
      b.run(op);
    }
  }

  // Runs `ops` (after `fill`) on both engines from empty tables; the index of the first
  // operation whose answers differ (and both answers), or -1.
  int first_difference(const Sequence& s, const std::vector<Op>& ops, std::string& lite, std::string& pg) {
    const FileSchema& schema = s.large ? kLarge : kSmall;
    Side a(*sqlite_, schema), b(*pg_, schema);
    fill(a, b, s);
    for (size_t i = 0; i < ops.size(); ++i) {
      lite = a.run(ops[i]);
      pg = b.run(ops[i]);
      if (lite != pg) {
        a.reset();
        b.reset();
        return int(i);
      }
    }
    a.reset();
    b.reset();
    return -1;
  }

  // The fewest operations of `ops` that still make the engines differ: each one left
  // out in turn, and kept out when the difference stays.
  std::vector<Op> shrink(const Sequence& s, std::vector<Op> ops) {
    std::string lite, pg;
    ops.resize(size_t(first_difference(s, ops, lite, pg)) + 1);
    for (size_t i = ops.size(); i-- > 0;) {
      std::vector<Op> without = ops;
      without.erase(without.begin() + long(i));
      if (!without.empty() && first_difference(s, without, lite, pg) >= 0) ops = without;
    }
    return ops;
  }

  // Each operation of `ops` with both engines' answers where they differ.
  std::string replay(const Sequence& s, const std::vector<Op>& ops) {
    const FileSchema& schema = s.large ? kLarge : kSmall;
    Side a(*sqlite_, schema), b(*pg_, schema);
    fill(a, b, s);
    std::ostringstream out;
    for (const Op& op : ops) {
      std::string lite = a.run(op), pg = b.run(op);
      out << "  " << describe(op) << "\n";
      if (lite == pg) continue;
      out << "    SQLite:     " << lite << "\n    PostgreSQL: " << pg << "\n";
    }
    a.reset();
    b.reset();
    return out.str();
  }

  std::unique_ptr<RecordStore> sqlite_, pg_;
};

int env_number(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

TEST_F(EnginesSideBySide, EveryAnswerIsTheSame) {
  int sequences = env_number("ZABOWIN_DIFF_SEQUENCES", 120);
  unsigned first_seed = unsigned(env_number("ZABOWIN_DIFF_SEED", 1));
  for (unsigned seed = first_seed; seed < first_seed + unsigned(sequences); ++seed) {
    Sequence s = make_sequence(seed, 60);
    std::string lite, pg;
    int at = first_difference(s, s.ops, lite, pg);
    if (at < 0) continue;
    std::vector<Op> minimal = shrink(s, s.ops);
    std::ostringstream report;
    report << "seed " << seed << (s.large ? " (large table)" : "") << ": the engines differ after " << minimal.size()
           << " operations (the table filled with " << s.fill.size() - 2 << " records #0...):\n";
    report << replay(s, minimal);
    FAIL() << report.str();
  }
}

}  // namespace
}  // namespace host
