/*
 * Converts host texts between Windows-1252 and UTF-8, and puts them in capitals. code_point and
 * byte_for map single bytes to code points and back, both through the one table for 0x80 to 0x9F.
 * append_utf8 and decode handle the UTF-8 side. to_utf8 walks the bytes one by one. convert walks
 * the UTF-8 text and lets a callback decide what to do with a bad character: from_utf8 refuses it,
 * and from_utf8_lossy writes '?' and goes on.
 */
#include "host/base/cp1252.h"

#include <array>
#include <cstdint>

namespace host {
namespace {

// Unicode code points of the bytes 0x80 to 0x9F; the others equal their byte value.
constexpr std::array<char32_t, 32> kHigh = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t code_point(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char32_t(b); }

// Code points below 0x80 and from 0xA0 to 0xFF are their own byte. Anything else is found by a
// linear search of the table, so a code point not in it, such as 0x100, gives nothing.
std::optional<unsigned char> byte_for(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<unsigned char>(cp);
  for (unsigned i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == cp) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

// Writing at most three bytes is enough, because the only caller passes results of code_point,
// which are all below 0x10000.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `i` and advances `i` past it. Nothing on a malformed or
// overlong sequence (then `i` is left where it was).
std::optional<char32_t> decode(std::string_view s, size_t& i) {
  unsigned char c = s[i];
  if (c < 0x80) {
    ++i;
    return c;
  }
  // The high bits of the lead byte give the number of continuation bytes: 110xxxxx one, 1110xxxx
  // two, 11110xxx three. A stray continuation byte, or 0xF8 and above, gives -1.
  int extra = (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
  if (extra < 0 || i + extra >= s.size()) return std::nullopt;
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (cc & 0x3F);
  }
  // These are the smallest code points each length may carry, so an overlong form such as C0 80
  // for 0 is refused.
  constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF) return std::nullopt;
  i += extra + 1;
  return cp;
}

template <class OnBad>
std::optional<std::string> convert(std::string_view utf8, OnBad on_bad) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t start = i;
    auto cp = decode(utf8, i);
    std::optional<unsigned char> b = cp ? byte_for(*cp) : std::nullopt;
    if (!b) {
      // On a malformed sequence decode left i in place, so one byte is skipped and the next byte
      // is tried as a new start. A malformed two-byte run therefore gives two '?', while a valid
      // but unmappable character gives one.
      if (!on_bad(out)) return std::nullopt;
      if (i == start) ++i;
      continue;
    }
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace

std::string to_utf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (unsigned char b : cp1252) {
    if (b < 0x80)
      out += static_cast<char>(b);
    else
      append_utf8(out, code_point(b));
  }
  return out;
}

std::optional<std::string> from_utf8(std::string_view utf8) {
  return convert(utf8, [](std::string&) { return false; });
}

std::string from_utf8_lossy(std::string_view utf8) {
  // The callback never refuses, so convert always returns a value and the dereference holds.
  return *convert(utf8, [](std::string& out) {
    out += '?';
    return true;
  });
}

std::string upper(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& ch : out) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 'a' && c <= 'z')
      c -= 32;
    else if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
      c -= 32;  // à..þ except ÷
    else if (c == 0x9A || c == 0x9C || c == 0x9E)
      c -= 16;  // š œ ž
    else if (c == 0xFF)
      c = 0x9F;  // ÿ
    ch = static_cast<char>(c);
  }
  return out;
}

}  // namespace host
