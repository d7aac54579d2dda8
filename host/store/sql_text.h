// The SQL text both engines of the record store build from a file's schema: quoted
// names, the table and its indexes, the statements of one record (lookup by key or row
// number, add, rewrite, delete), and the order and the start condition of a walk in a
// key's order. Parameters are written in the engine's own style ("?1" for SQLite, "$1"
// for PostgreSQL); the fields of a record are parameters 1..n in the schema's order.
#pragma once

#include <string>
#include <string_view>

#include "host/store/record_store.h"
#include "host/store/schema.h"

namespace host {

struct SqlStyle {
  const char* parameter;  // the prefix of a numbered parameter: "?" or "$"
  // Whether the row number breaks ties between equal key values. An engine may leave it
  // out for unique keys, where no two records have the same values.
  bool row_for_unique_keys;
};

std::string quoted(std::string_view name);

// Whether the walk over `key` (-1: row order) orders its ties by row number.
bool row_breaks_ties(const FileSchema& schema, int key, const SqlStyle& style);

// The condition "the row comes at or after (strict: after) the start values in the
// walk's order", as nested comparisons an engine can run as an index range. The key's
// values are parameters 1..n, the row number (when `with_row` and the row breaks ties)
// parameter n+1.
std::string where_from(const FileSchema& schema, int key, bool backward, bool strict, bool with_row,
                       const SqlStyle& style);

// " ORDER BY ..." of a walk over `key` (-1: row order).
std::string order_by(const FileSchema& schema, int key, bool backward, const SqlStyle& style);

// The SQL types of an engine's columns.
struct SqlColumns {
  const char* row;    // the row number's column, first; nullptr: the engine's own rowid
  const char* text;   // a text field's type
  const char* real;   // a real number's
  const char* whole;  // a whole number's
  // Whether a non-unique index ends with the row number (an engine whose indexes do not
  // hold it themselves), so that records with equal keys come in the order added.
  bool index_ends_with_row;
};

// The table and its indexes, each made only when missing.
std::string create_table_sql(const FileSchema& schema, const SqlColumns& columns);

// "rowid, "F1", "F2", ...": the columns every read returns, the row number first.
std::string select_list(const FileSchema& schema);
// The first record, in row order, whose key `key` has the values of parameters 1..n.
std::string get_by_key_sql(const FileSchema& schema, int key, const SqlStyle& style);
// The record whose row number is parameter 1.
std::string get_row_sql(const FileSchema& schema, const SqlStyle& style);
// Adds a record: its fields are parameters 1..n.
std::string insert_sql(const FileSchema& schema, const SqlStyle& style);
// ""F1" = p1, "F2" = p2, ...": every field set from its parameter.
std::string set_list(const FileSchema& schema, const SqlStyle& style);
// Deletes the record whose row number is parameter 1.
std::string delete_sql(const FileSchema& schema, const SqlStyle& style);
std::string count_sql(const FileSchema& schema);

// A walk over `key` (-1: row order) in its order, from `start`: the key's values are
// parameters 1..n, then the row number when the start needs it (walk_parameters says
// how many there are).
std::string walk_sql(const FileSchema& schema, int key, bool backward, WalkStart start, const SqlStyle& style);
int walk_parameters(const FileSchema& schema, int key, WalkStart start, const SqlStyle& style);

}  // namespace host
