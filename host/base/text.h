// Fixed-width host texts and the string helpers the procedures use on them.
//
// A host field `text(n)` holds exactly n Windows-1252 bytes, blank-padded. Assigning a
// longer value cuts it after n bytes, as the host runtime does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace host {

// `s` without its trailing blanks (the host's CLIP).
inline std::string_view clip(std::string_view s) {
  size_t n = s.size();
  // Fixed fields are mostly blanks at their end (a 1,000-byte line record): skip them
  // eight at a time.
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, s.data() + n - 8, 8);
    if (word != kEightBlanks) break;
    n -= 8;
  }
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

// `s` without its leading blanks (the host's LEFT when used to drop leading blanks).
inline std::string_view strip_leading(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

// `s` cut or blank-padded to exactly `width` bytes.
inline std::string pad(std::string_view s, size_t width) {
  std::string out(s.substr(0, std::min(s.size(), width)));
  out.resize(width, ' ');
  return out;
}

// True for the control characters of a text (CR, LF, tab, NUL, ESC... and DEL): none of
// them belongs in a line of a text file that another system reads.
inline bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// `s` with every control character turned into a blank.
inline std::string blank_controls(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (is_control(c)) c = ' ';
  return out;
}

template <size_t N>
struct Text {
  static constexpr size_t kSize = N;
  char bytes[N];

  Text() { clear(); }
  Text(std::string_view s) { assign(s); }  // NOLINT: a text field takes any string
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }

  void clear() { std::memset(bytes, ' ', N); }
  void assign(std::string_view s) {
    size_t n = std::min(s.size(), N);
    std::memcpy(bytes, s.data(), n);
    std::memset(bytes + n, ' ', N - n);
  }
  // The whole field, trailing blanks included.
  std::string_view view() const { return std::string_view(bytes, N); }
  std::string str() const { return std::string(bytes, N); }
  // The value without trailing blanks.
  std::string_view clipped() const { return clip(view()); }
  bool blank() const { return clipped().empty(); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.clipped() == clip(b); }
};

}  // namespace host
