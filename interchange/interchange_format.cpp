// The interchange file's amounts and texts.
#include "interchange/interchange_format.h"

#include "host/base/decimal.h"
#include "host/base/text.h"

namespace plugin {

std::string interchange_amount(int64_t hundredths) {
  std::string text = host::format_scaled(hundredths, 2);  // "-3.20"
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string interchange_text(std::string_view text) {
  // A line break inside a text would split the line: control characters become blanks.
  std::string out(host::clip(host::blank_controls(text)));
  for (char& c : out)
    if (c == '"') c = '\'';
  if (out.find(';') != std::string::npos) out = "\"" + out + "\"";
  return out;
}

}  // namespace plugin
