// Descriptions of host record files: their fields, keys and storage, as data. The record
// store, the JSON load and dump and the window runtime all work from these tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class FieldType {
  kByte,     // unsigned 8-bit
  kShort,    // signed 16-bit
  kUShort,   // unsigned 16-bit
  kLong,     // signed 32-bit
  kULong,    // unsigned 32-bit
  kDate,     // signed 32-bit day number
  kTime,     // signed 32-bit hundredths + 1
  kDecimal,  // int64 units of its last decimal; `size` is the precision
  kText,     // Text<size>
  kReal,     // double
  kSReal,    // float
};

struct FieldDef {
  const char* name;  // without prefix, as the column name: "DATE_ENT"
  FieldType type;
  size_t offset;  // inside the record buffer
  int size = 0;   // text length, or decimal precision
  int scale = 0;  // decimal places

  // Bytes the field takes in the host's record layout (used for progress by bytes).
  int record_bytes() const;
  // True for the integer-valued types (integers, dates, times, decimals).
  bool integral() const { return type != FieldType::kText && type != FieldType::kReal && type != FieldType::kSReal; }
};

struct KeyPart {
  int field;  // index into FileSchema::fields
  bool descending = false;
};

struct KeyDef {
  const char* name;  // as spelled in the declarations: "K_DATE_MAG", "k_ENT_CAI"
  std::vector<KeyPart> parts;
  bool unique = false;
};

// A key as it is declared: its parts by field name ("DATE_ENT", descending).
struct KeyDecl {
  struct Part {
    const char* field;
    bool descending = false;
  };
  const char* name;
  std::vector<Part> parts;
  bool unique = false;
};

struct FileSchema {
  // The keys' field names are resolved into field indexes; a name that is no field of
  // the file stops the program at its start (a fault of the declarations).
  FileSchema(const char* name, const char* prefix, const char* storage, size_t buffer_size,
             std::vector<FieldDef> fields, const std::vector<KeyDecl>& keys);

  const char* name;     // host file name: "ENTVTE"
  const char* prefix;   // field prefix: "EV"
  const char* storage;  // table name in the database: usually the file name
  size_t buffer_size;   // sizeof the C++ record buffer
  std::vector<FieldDef> fields;
  std::vector<KeyDef> keys;

  int record_bytes() const;
  int field_index(const std::string& name) const;  // -1 when absent (case-insensitive)
  int key_index(const std::string& name) const;    // -1 when absent (case-insensitive)
};

#define HOST_FIELD(Struct, Name, Type, ...) \
  ::host::FieldDef { #Name, ::host::FieldType::Type, offsetof(Struct, Name), __VA_ARGS__ }

}  // namespace host
