/*
 * Converts record fields to and from the text PostgreSQL exchanges. Fields going out become text
 * parameters: texts go through utf8_text, and reals are written with 17 significant digits so a
 * double reads back unchanged. Row text coming in is stored into the buffer by each field's type.
 * Rows from the server carry the row number in column 0 and field i in column i+1, and read_row,
 * row_values and row_number all rely on that layout. copy_text writes rows in COPY's tab-separated
 * text format.
 */
#include "host/store/pg_values.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "host/base/cp1252.h"
#include "host/store/record_layout.h"

namespace host {
namespace {

std::string real_text(double value) {
  char text[32];
  // Seventeen significant digits are enough for from_chars to give back the same double; a float
  // widens to double exactly before printing.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Numbers as the server writes them. from_chars: the rows of a large export hold
// millions of them, and strtoll/strtod cost several times more (locale, errno).
int64_t whole_value(const char* text, size_t n) {
  int64_t value = 0;
  // If the text is not a number, from_chars leaves value untouched, so the field gets 0.
  std::from_chars(text, text + n, value);
  return value;
}

double real_value(const char* text, size_t n) {
  double value = 0;
  // strtod reads up to a NUL, which libpq values and std::string data both end with.
  if (std::from_chars(text, text + n, value).ec != std::errc()) value = std::strtod(text, nullptr);  // "Infinity"
  return value;
}

// A field's value, as the server gives its text, into the buffer.
void store_field(const FieldDef& f, char* base, const char* value, size_t n) {
  char* p = base + f.offset;
  switch (f.type) {
    case FieldType::kText:
      store_utf8_text(p, f.size, value, n);
      break;
    case FieldType::kReal:
      *reinterpret_cast<double*>(p) = real_value(value, n);
      break;
    case FieldType::kSReal:
      *reinterpret_cast<float*>(p) = static_cast<float>(real_value(value, n));
      break;
    default:
      store_integer(p, f.type, whole_value(value, n));
      break;
  }
}

}  // namespace

void Params::add(const FieldValue& v) { v.is_text ? add(to_utf8(v.text)) : add(v.number); }

void Params::add_fields(const FileSchema& schema, const void* buffer) {
  const char* base = static_cast<const char*>(buffer);
  std::string scratch;
  for (const FieldDef& f : schema.fields) {
    const char* p = base + f.offset;
    switch (f.type) {
      case FieldType::kText:
        add(std::string(utf8_text(p, f.size, scratch)));
        break;
      case FieldType::kReal:
        add(real_text(*reinterpret_cast<const double*>(p)));
        break;
      case FieldType::kSReal:
        add(real_text(*reinterpret_cast<const float*>(p)));
        break;
      default:
        add(load_integer(p, f.type));
        break;
    }
  }
}

std::string Params::statement(const std::string& sql) const {
  std::string s = sql;
  // The NUL and the length prefix keep parameter lists apart. ("ab","c") appends "\0" "2:ab" "\0"
  // "1:c", while ("a","bc") gives "1:a" and "2:bc", so different lists never share a cache key.
  for (const std::string& v : values_) s += '\0' + std::to_string(v.size()) + ':' + v;
  return s;
}

std::vector<const char*> Params::pointers() const {
  std::vector<const char*> p;
  // The pointers stay valid only while values_ is not changed.
  for (const std::string& v : values_) p.push_back(v.c_str());
  return p;
}

void read_row(const FileSchema& schema, const PGresult* res, int r, void* buffer) {
  char* base = static_cast<char*>(buffer);
  // Field i is in column i + 1 because column 0 holds the row number.
  for (size_t i = 0; i < schema.fields.size(); ++i)
    store_field(schema.fields[i], base, PQgetvalue(res, r, int(i) + 1), size_t(PQgetlength(res, r, int(i) + 1)));
}

void read_values(const FileSchema& schema, const RowValues& values, void* buffer) {
  char* base = static_cast<char*>(buffer);
  for (size_t i = 0; i < schema.fields.size(); ++i)
    store_field(schema.fields[i], base, values[i].c_str(), values[i].size());
}

RowValues row_values(const FileSchema& schema, const PGresult* res, int r) {
  RowValues values;
  for (size_t i = 0; i < schema.fields.size(); ++i)
    values.emplace_back(PQgetvalue(res, r, int(i) + 1), size_t(PQgetlength(res, r, int(i) + 1)));
  return values;
}

int64_t row_number(const PGresult* res, int r) {
  return whole_value(PQgetvalue(res, r, 0), size_t(PQgetlength(res, r, 0)));
}

int64_t whole_number_or_least(const PGresult* res, int column) {
  // Only row 0 is read; a NULL gives INT64_MIN, below any number the column can hold.
  return PQgetisnull(res, 0, column) ? INT64_MIN : std::strtoll(PQgetvalue(res, 0, column), nullptr, 10);
}

namespace {

// A value as a field of COPY's text format.
void append_copy_field(std::string& out, const std::string& value) {
  // COPY's text format treats backslash, tab, newline and carriage return as syntax, so each
  // becomes a two-character escape. For example, a tab becomes a backslash followed by t.
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

std::string copy_text(const std::vector<std::pair<int64_t, RowValues>>& rows) {
  std::string data;
  for (const auto& [row, values] : rows) {
    // The row number goes first, then the fields, each after a tab, with one line per row.
    data += std::to_string(row);
    for (const std::string& v : values) {
      data += '\t';
      append_copy_field(data, v);
    }
    data += '\n';
  }
  return data;
}

}  // namespace host
