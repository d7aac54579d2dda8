#include "host/store/pg_waiting_writes.h"

#include <cstring>

#include "host/base/error_state.h"
#include "host/store/pg_engine.h"

namespace host {

void WaitingWrites::rewrite(int64_t row, const RowValues& values) {
  for (auto& [number, waiting] : adds_)
    if (number == row) {
      waiting = values;
      return;
    }
  rewrites_[row] = values;
}

const RowValues* WaitingWrites::waiting_add(int64_t row) const {
  for (const auto& [number, values] : adds_)
    if (number == row) return &values;
  return nullptr;
}

std::pair<WaitingWrites::Adds, WaitingWrites::Rewrites> WaitingWrites::take() {
  std::pair<Adds, Rewrites> all{std::move(adds_), std::move(rewrites_)};
  adds_.clear();
  rewrites_.clear();
  return all;
}

void WaitingWrites::clear() {
  adds_.clear();
  rewrites_.clear();
}

namespace {

// Adds wait and are sent in batches of at most this many, by COPY (two round trips, but
// the server reads rows that way far faster than as a statement's parameters, even a
// few); rewrites in statements of at most this many.
constexpr size_t kLargestSend = 1000;
// Row numbers taken from a table's sequence at most at once. Taking them costs a
// statement, which waits for the rows sent before it: a long run takes many at a time
// (those not used leave a gap in the numbers, which only order the rows).
constexpr size_t kLargestReservation = 8 * kLargestSend;

}  // namespace

bool PgStore::reserve_rows(const FileSchema& schema, LockedTable& table) {
  Params params;
  params.add(quoted(schema.storage));
  params.add(int64_t(table.waiting.next_reservation));
  Result res = connection_->run(kPgReserveRowsSql, params);
  if (!res) return false;
  int64_t first = row_number(res.get(), 0);
  for (size_t i = 0; i < table.waiting.next_reservation; ++i) table.waiting.reserved.push_back(first + int64_t(i));
  table.waiting.next_reservation = std::min<size_t>(table.waiting.next_reservation * 2, kLargestReservation);
  return true;
}

bool PgStore::add_waiting(const FileSchema& schema, LockedTable& table, const Params& params, int64_t& row) {
  if (table.waiting.reserved.empty() && !reserve_rows(schema, table)) return false;
  row = table.waiting.reserved.front();
  table.waiting.reserved.pop_front();
  table.note_add(row, params.values());
  table.waiting.add(row, params.values());
  if (table.waiting.adds() < kLargestSend) return true;
  // The next numbers are taken before the rows go, so that the server stores them while
  // the run prepares the next ones instead of keeping it waiting for the numbers.
  if (table.waiting.reserved.size() < kLargestSend && !reserve_rows(schema, table)) return false;
  return send_waiting(schema);
}

bool PgStore::send_adds(const FileSchema& schema, const WaitingWrites::Adds& rows) {
  // The server stores the rows while the run goes on preparing the next ones: the COPY's
  // outcome is taken before the connection's next statement, which fails with it.
  return connection_->copy_in(pg_copy_sql(schema), copy_text(rows));
}

bool PgStore::send_rewrites(const FileSchema& schema, const WaitingWrites::Rewrites& rows) {
  size_t per_statement = rewrites_per_statement(schema);
  auto it = rows.begin();
  while (it != rows.end()) {
    Params params;
    size_t n = 0;
    for (; n < per_statement && it != rows.end(); ++n, ++it) {
      params.add(it->first);
      for (const std::string& v : it->second) params.add(v);
    }
    if (!connection_->run_once(pg_rewrites_sql(schema, n), params)) return false;
  }
  return true;
}

bool PgStore::send_waiting(const FileSchema& schema) {
  LockedTable* table = locked_if_any(schema);
  if (!table || table->waiting.empty()) return true;
  table->forget_server_end();
  auto [adds, rewrites] = table->waiting.take();
  return (adds.empty() || send_adds(schema, adds)) && (rewrites.empty() || send_rewrites(schema, rewrites));
}

bool PgStore::send_all_waiting() {
  for (auto& [schema, table] : locked_)
    if (!send_waiting(*schema)) return false;
  return true;
}

std::optional<bool> PgStore::rewrite_waiting(const FileSchema& schema, LockedTable& table, int64_t row,
                                             const Params& params) {
  // A row still waiting is rewritten where it waits, and a row held for lookups by a
  // rewrite that waits, unless a unique key changes (the server checks those).
  const RowValues* before = table.waiting.waiting_add(row);
  if (!before && table.writes_wait && table.viewed) before = table.find_row(row);
  if (!before || !table.same_unique_keys(*before, params.values())) return std::nullopt;
  table.waiting.rewrite(row, params.values());
  table.note_rewrite(row, params.values());
  return table.waiting.rewrites() < kLargestSend || send_waiting(schema);
}

ReadResult PgStore::rewrite_now(const FileSchema& schema, LockedTable* table, int64_t row, Params params) {
  if (!send_waiting(schema)) return ReadResult::kFailed;
  RowValues values = params.values();
  params.add(row);
  Result res = connection_->run(statements_of(schema).put, params);
  if (!res) return ReadResult::kFailed;
  if (std::strcmp(PQgetvalue(res.get(), 0, 0), "0") != 0) {
    set_error(kDuplicateKey);
    return ReadResult::kFailed;
  }
  bool changed = std::strcmp(PQgetvalue(res.get(), 0, 1), "0") != 0;
  if (table) {
    table->forget_server_end();
    changed ? table->note_rewrite(row, values) : table->note_erase(row);
  }
  return changed ? ReadResult::kFound : ReadResult::kNone;
}

}  // namespace host
