// The host's record layout in a file's buffer (schema.h), read and written field by
// field: what every engine of the record store needs to move values between its columns
// and the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/store/schema.h"

namespace host {

// An integer-valued field (integers, dates, times, decimals) of the buffer at `p`.
int64_t load_integer(const char* p, FieldType type);
void store_integer(char* p, FieldType type, int64_t value);

// A text field of `width` bytes at `p` from UTF-8 column text: Windows-1252, blank-padded.
void store_utf8_text(char* p, int width, const char* utf8, size_t n);
// A text field's value as UTF-8, without trailing blanks. `scratch` keeps the converted
// text when it is not plain ASCII; otherwise the result points into the buffer.
std::string_view utf8_text(const char* p, int width, std::string& scratch);

}  // namespace host
