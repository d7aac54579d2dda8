/*
 * Moves single field values between a file's buffer and the store's columns. Integer kinds are
 * read and written at the width their type gives. Texts are converted between the buffer's
 * blank-padded Windows-1252 and UTF-8, with a copy-free path for plain ASCII, where both encodings
 * have the same bytes.
 */
#include "host/store/record_layout.h"

#include <cstring>

#include "host/base/cp1252.h"
#include "host/base/text.h"

namespace host {
namespace {

bool ascii(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

}  // namespace

// Unsigned kinds widen without sign, so a ULONG of 4294967295 reads back as that, not −1; kinds
// without integer storage read as 0.
int64_t load_integer(const char* p, FieldType t) {
  switch (t) {
    case FieldType::kByte:
      return *reinterpret_cast<const uint8_t*>(p);
    case FieldType::kShort:
      return *reinterpret_cast<const int16_t*>(p);
    case FieldType::kUShort:
      return *reinterpret_cast<const uint16_t*>(p);
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      return *reinterpret_cast<const int32_t*>(p);
    case FieldType::kULong:
      return *reinterpret_cast<const uint32_t*>(p);
    case FieldType::kDecimal:
      return *reinterpret_cast<const int64_t*>(p);
    default:
      return 0;
  }
}

// The cast keeps only the low bytes of the type's width; kinds not listed leave the buffer
// untouched.
void store_integer(char* p, FieldType t, int64_t v) {
  switch (t) {
    case FieldType::kByte:
      *reinterpret_cast<uint8_t*>(p) = static_cast<uint8_t>(v);
      break;
    case FieldType::kShort:
      *reinterpret_cast<int16_t*>(p) = static_cast<int16_t>(v);
      break;
    case FieldType::kUShort:
      *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(v);
      break;
    case FieldType::kLong:
    case FieldType::kDate:
    case FieldType::kTime:
      *reinterpret_cast<int32_t*>(p) = static_cast<int32_t>(v);
      break;
    case FieldType::kULong:
      *reinterpret_cast<uint32_t*>(p) = static_cast<uint32_t>(v);
      break;
    case FieldType::kDecimal:
      *reinterpret_cast<int64_t*>(p) = v;
      break;
    default:
      break;
  }
}

void store_utf8_text(char* p, int width, const char* utf8, size_t n) {
  // A null text counts as empty and gives an all-blank field.
  if (utf8 == nullptr) n = 0;
  if (ascii(utf8, n)) {
    // Width 5 and "ab" store "ab   "; longer ASCII is cut at the width, and nothing is copied when
    // there is nothing to copy.
    size_t k = n < size_t(width) ? n : size_t(width);
    if (k) std::memcpy(p, utf8, k);
    std::memset(p + k, ' ', width - k);
    return;
  }
  std::string padded = pad(from_utf8_lossy(std::string_view(utf8, n)), width);
  std::memcpy(p, padded.data(), width);
}

std::string_view utf8_text(const char* p, int width, std::string& scratch) {
  std::string_view cp1252 = clip(std::string_view(p, width));
  // Pure ASCII comes back as a view into the buffer itself, valid only while the buffer is
  // unchanged.
  if (ascii(cp1252.data(), cp1252.size())) return cp1252;
  scratch = to_utf8(cp1252);
  return scratch;
}

}  // namespace host
