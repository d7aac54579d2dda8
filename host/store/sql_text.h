// The SQL text both engines of the record store build from a file's schema: quoted
// names, and the order and the start condition of a walk in a key's order. Parameters
// are written in the engine's own style ("?1" for SQLite, "$1" for PostgreSQL).
#pragma once

#include <string>
#include <string_view>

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

}  // namespace host
