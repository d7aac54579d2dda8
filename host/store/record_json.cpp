/*
 * Converts between JSON and the host's record files. load_records reads an object of file names,
 * each with an array of records. For each record it clears the file's buffer, fills the named
 * fields through set_field, which checks type, encoding, decimals and range, and adds the record,
 * all in one store transaction that is rolled back at the first problem. dump_records walks a file
 * from its first record and turns each buffer into a JSON object. Both report through the
 * runtime's error state and close only the files they opened themselves.
 */
#include "host/store/record_json.h"

#include <cstring>
#include <limits>

#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/decimal.h"
#include "host/base/error_state.h"
#include "host/base/text.h"
#include "host/store/record_store.h"

namespace host {
namespace {

using json = nlohmann::json;

struct Range {
  int64_t low, high;
};

// Inclusive bounds for the number an integer-valued field receives. A decimal of size 7 allows
// −9999999 to 9999999 in the units parse_scaled returns. Long, date and time fall to the default,
// the signed 32-bit range they are stored in. Texts and reals never get here: set_field returns
// before its range check for them.
Range range_of(const FieldDef& f) {
  switch (f.type) {
    case FieldType::kByte:
      return {0, 255};
    case FieldType::kShort:
      return {-32768, 32767};
    case FieldType::kUShort:
      return {0, 65535};
    case FieldType::kULong:
      return {0, 4294967295LL};
    case FieldType::kDecimal:
      return {-(pow10(f.size) - 1), pow10(f.size) - 1};
    default:
      return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  }
}

// Sets one field of the file's buffer from a JSON value; an error text when it cannot.
std::string set_field(RecordFile& file, int index, const json& v) {
  const FieldDef& f = file.schema().fields[index];
  // The field's own bytes, used only by the real cases, which write the buffer directly instead of
  // going through a FieldValue.
  char* p = static_cast<char*>(file.buffer()) + f.offset;
  FieldValue value;
  switch (f.type) {
    case FieldType::kText: {
      if (!v.is_string()) return "a text is expected";
      auto bytes = from_utf8(v.get<std::string>());
      if (!bytes) return "the text cannot be written in Windows-1252";
      // The limit counts Windows-1252 bytes, one per character: "é" is two bytes of UTF-8 but one
      // here, so "abé" fits a width of 3.
      if (int(bytes->size()) > f.size)
        return "the text is too long (" + std::to_string(bytes->size()) + " characters, at most " +
               std::to_string(f.size) + ")";
      value.is_text = true;
      // A control character (a line break, ESC, NUL) would break the lines of the
      // exported files: it is stored as a blank.
      value.text = blank_controls(*bytes);
      file.set_field_value(index, value);
      return "";
    }
    case FieldType::kReal:
    case FieldType::kSReal: {
      if (!v.is_number()) return "a number is expected";
      // Reals get no range check; a short real takes get<float>, so the JSON number keeps only
      // float precision.
      if (f.type == FieldType::kReal)
        *reinterpret_cast<double*>(p) = v.get<double>();
      else
        *reinterpret_cast<float*>(p) = v.get<float>();
      return "";
    }
    case FieldType::kDate:
      if (v.is_string()) {
        auto d = parse_date(v.get<std::string>());
        if (!d) return "not a valid date (YYYY-MM-DD)";
        value.number = *d;
      } else if (v.is_number_integer()) {
        // A JSON integer is taken as the host's own day number, checked only against the 32-bit
        // range.
        value.number = v.get<int64_t>();
      } else {
        return "a date is expected";
      }
      break;
    case FieldType::kTime:
      if (v.is_string()) {
        auto t = parse_time(v.get<std::string>());
        if (!t) return "not a valid time (HH:MM:SS)";
        value.number = *t;
      } else if (v.is_number_integer()) {
        value.number = v.get<int64_t>();
      } else {
        return "a time is expected";
      }
      break;
    case FieldType::kDecimal: {
      std::string text;
      if (v.is_string())
        text = v.get<std::string>();
      else if (v.is_number())
        text = v.dump();
      else
        return "a number is expected";
      // Fails on text that is not a number and on more decimals than the scale: "19.905" is
      // refused by a field of scale 2.
      auto units = parse_scaled(text, f.scale);
      if (!units) return "\"" + text + "\" is not a number with at most " + std::to_string(f.scale) + " decimals";
      value.number = *units;
      break;
    }
    default:
      if (!v.is_number_integer()) return "a whole number is expected";
      value.number = v.get<int64_t>();
      break;
  }
  Range r = range_of(f);
  // For example 256 into a byte, −1 into a ULONG or 70000 into a short end here, before anything
  // is stored.
  if (value.number < r.low || value.number > r.high) return "the value does not fit the field";
  file.set_field_value(index, value);
  return "";
}

}  // namespace

// Files already open are left open; the others are opened here, kept in opened, and closed again
// whether the load succeeds or fails.
LoadResult load_records(const json& document) {
  LoadResult result;
  if (!document.is_object()) {
    result.error = "the document must be an object of host files";
    return result;
  }
  RecordStore* db = RecordStore::get();
  if (!db) {
    result.error = ERROR();
    return result;
  }
  // Waits up to 10 seconds for another process's write lock before failing with 32.
  if (!db->begin_transaction(10)) {
    result.error = "the head office is in use: " + ERROR();
    return result;
  }
  std::vector<RecordFile*> opened;
  // Every failure after the transaction begins comes here: it rolls back all adds so far, closes
  // the files this call opened and resets the count to 0, so the caller sees every record added or
  // none.
  auto fail = [&](std::string error) {
    db->rollback();
    for (RecordFile* f : opened) f->close();
    result.error = std::move(error);
    result.records = 0;
    return result;
  };
  // nlohmann::json keeps object keys sorted, so files load in name order whatever the document's
  // order; records keep their array order.
  for (const auto& [name, records] : document.items()) {
    RecordFile* file = RecordFile::find(name);
    if (!file) return fail("unknown host file " + name);
    if (!records.is_array()) return fail(name + ": an array of records is expected");
    if (!file->is_open()) {
      file->open();
      if (ERRORCODE()) return fail(name + ": " + ERROR());
      opened.push_back(file);
    }
    for (size_t i = 0; i < records.size(); ++i) {
      const json& record = records[i];
      std::string where = name + " record " + std::to_string(i);
      if (!record.is_object()) return fail(where + ": an object is expected");
      // Clearing first makes fields the record leaves out 0 or blank instead of the previous
      // record's values.
      file->clear();
      for (const auto& [field, value] : record.items()) {
        int index = file->schema().field_index(field);
        if (index < 0) return fail(where + ": unknown field " + field);
        std::string problem = set_field(*file, index, value);
        if (!problem.empty()) return fail(where + ", field " + field + ": " + problem);
      }
      file->add();
      if (ERRORCODE()) return fail(where + ": " + ERROR());
      ++result.records;
    }
  }
  // A failed commit also goes through fail, so the rollback and closing still happen.
  if (!db->commit()) return fail("cannot commit: " + ERROR());
  for (RecordFile* f : opened) f->close();
  result.ok = true;
  return result;
}

json dump_records(RecordFile& file) {
  json out = json::array();
  bool was_open = file.is_open();
  if (!was_open) {
    file.open();
    if (ERRORCODE()) return out;
  }
  file.set();
  // set() only positions the walk; this first next() reads the first record, and the loop stops at
  // the first nonzero code.
  if (ERRORCODE() == 0) file.next();
  for (; ERRORCODE() == 0; file.next()) {
    json record = json::object();
    for (size_t i = 0; i < file.schema().fields.size(); ++i) {
      const FieldDef& f = file.schema().fields[i];
      const char* p = static_cast<const char*>(file.buffer()) + f.offset;
      FieldValue v = file.field_value(int(i));
      switch (f.type) {
        case FieldType::kText:
          record[f.name] = to_utf8(v.text);
          break;
        case FieldType::kReal:
          record[f.name] = *reinterpret_cast<const double*>(p);
          break;
        case FieldType::kSReal:
          record[f.name] = *reinterpret_cast<const float*>(p);
          break;
        case FieldType::kDate:
          if (v.number == 0)
            record[f.name] = 0;
          else
            record[f.name] = iso_date(int32_t(v.number));
          break;
        case FieldType::kTime:
          if (v.number <= 0) {
            record[f.name] = v.number;
          } else {
            std::string t = iso_time(int32_t(v.number));
            // Hundredths come from (number − 1) mod 100: 106 gives 5, written ".05" after the
            // time; 101 gives 0 and no suffix.
            int hundredths = int((v.number - 1) % 100);
            if (hundredths) t += "." + std::string(hundredths < 10 ? "0" : "") + std::to_string(hundredths);
            record[f.name] = t;
          }
          break;
        case FieldType::kDecimal:
          // Decimals of scale 0 stay JSON integers; the others become text through format_scaled,
          // a form load_records accepts back.
          if (f.scale == 0)
            record[f.name] = v.number;
          else
            record[f.name] = format_scaled(v.number, f.scale);
          break;
        default:
          record[f.name] = v.number;
          break;
      }
    }
    out.push_back(std::move(record));
  }
  // The walk ends on 33 (no more records); any other code is a read that failed, and
  // stays in the error state once the file is closed: closing clears it.
  int code = ERRORCODE();
  std::string reason = ERROR();
  if (!was_open) file.close();
  if (code == kRecordNotAvailable)
    clear_error();
  else
    set_error(code, reason);
  return out;
}

}  // namespace host
