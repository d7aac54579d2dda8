// The SQL text of the PostgreSQL engine for one table: the statements both engines share
// (sql_text.h) in PostgreSQL's parameter style, and those of its own: the walks' batches
// (LIMIT), the writes that refuse a duplicate key without aborting the transaction, the
// rows sent by COPY and the rewrites sent many at a time, and the reads that set up what
// a connection holding the write lock keeps of a table.
#pragma once

#include <string>
#include <vector>

#include "host/store/record_store.h"
#include "host/store/sql_text.h"

namespace host {

inline constexpr SqlStyle kPgSql{"$", false};

// The statements of one record, built once per table.
struct PgStatements {
  explicit PgStatements(const FileSchema& schema);
  std::vector<std::string> get;  // the lookup by key, by key
  std::string select_list;
  // Adds a record and returns its row number; nothing when a unique key clashes.
  std::string add;
  // Rewrites the record of row number $n+1; returns the clashes of its unique keys
  // with other records (the record is then left as it was) and the records rewritten.
  std::string put;
  std::string del, count, get_row;
};

std::string pg_create_table_sql(const FileSchema& schema);

// A walk's batch from `start`, the batch's size the last parameter.
std::string pg_walk_sql(const FileSchema& schema, const WalkSpec& spec, WalkStart start);
// A walk's batch of the records whose first part of `key` comes past $1 in the key's
// order, the batch's size $2.
std::string pg_beyond_sql(const FileSchema& schema, int key);

// COPY of every column, the row number first, from the client.
std::string pg_copy_sql(const FileSchema& schema);
// Rewrites `rows` records at once: for each, its row number then its fields, as
// parameters in that order. rewrites_per_statement() is the most one statement takes.
std::string pg_rewrites_sql(const FileSchema& schema, size_t rows);
size_t rewrites_per_statement(const FileSchema& schema);

// A subquery: the largest first part of `key` in the table.
std::string largest_first_sql(const FileSchema& schema, int key);
// Whether the table has a trigger, or a constraint other than its keys ($1 the table),
// then `extra` columns.
std::string pg_table_checks_sql(const std::string& extra);
// The first rows of the table in row order, at most $1.
std::string pg_whole_table_sql(const FileSchema& schema);
// The rows whose first part of `key` is $1, in row order, at most $2.
std::string pg_range_sql(const FileSchema& schema, int key);
// Takes $2 row numbers from the sequence of table $1 in one step: the first, then the
// sequence's new end.
extern const char* const kPgReserveRowsSql;

}  // namespace host
