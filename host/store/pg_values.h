// Values between a record's buffer and the PostgreSQL server, as texts: the server
// takes every parameter as a text and converts it to its column's type, and gives every
// value back as a text (whole numbers in decimal, reals with 17 significant digits,
// texts in UTF-8 without the buffer's trailing blanks).
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/store/pg_added_rows.h"
#include "host/store/record_store.h"

namespace host {

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A statement's parameters as texts.
class Params {
 public:
  Params() = default;
  explicit Params(RowValues values) : values_(std::move(values)) {}
  void add(std::string value) { values_.push_back(std::move(value)); }
  void add(int64_t value) { values_.push_back(std::to_string(value)); }
  void add(const FieldValue& v);
  // Every field of a record's buffer, in the schema's order.
  void add_fields(const FileSchema& schema, const void* buffer);
  int size() const { return int(values_.size()); }
  const RowValues& values() const { return values_; }
  // The statement and its parameters as one text: what a kept result is found by.
  std::string statement(const std::string& sql) const;
  std::vector<const char*> pointers() const;

 private:
  std::vector<std::string> values_;
};

// Row `r` of a result (column 0 the row number, then the fields) into the buffer.
void read_row(const FileSchema& schema, const PGresult* res, int r, void* buffer);
// A row kept by the connection into the buffer.
void read_values(const FileSchema& schema, const RowValues& values, void* buffer);
// Row `r` of a result as the texts of its fields.
RowValues row_values(const FileSchema& schema, const PGresult* res, int r);
int64_t row_number(const PGresult* res, int r);
// A whole number in column `column` of the first row of `res`; INT64_MIN when null.
int64_t whole_number_or_least(const PGresult* res, int column);

// Rows with their numbers as the data of COPY ... FROM STDIN (its text format).
std::string copy_text(const std::vector<std::pair<int64_t, RowValues>>& rows);

}  // namespace host
