// Host records as JSON, for loading fixtures and demo data and for dumping files.
//
// A document is an object whose keys are host file names and whose values are arrays of
// records; a record names its fields without prefix. Dates are "YYYY-MM-DD" (or day
// numbers), times "HH:MM:SS" (or host times), decimals numbers or strings ("19.90"),
// texts UTF-8. Missing fields are 0 or blank.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/store/record_file.h"

namespace host {

struct LoadResult {
  bool ok = false;
  std::string error;   // which file, which record, which field, what is wrong
  size_t records = 0;  // records added
};

// Adds every record of the document in one transaction: all of them, or none.
LoadResult load_records(const nlohmann::json& document);

// Every record of the file, in record-position order. The error state says whether they
// are all there: 0, or the code and reason of the open or the read that failed, and then
// the array holds only the records read before it.
nlohmann::json dump_records(RecordFile& file);

}  // namespace host
