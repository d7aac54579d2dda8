// FILTRE_DONNNE, the splitter of the interchange file's lines.
#include "interchange/line_splitter.h"

#include <string>

namespace plugin {
namespace {

std::string_view trimmed(std::string_view s) { return host::clip(host::strip_leading(s)); }

}  // namespace

int FILTRE_DONNNE(std::string_view VDONNE, LineFields& TDONNE, std::string_view SEP) {
  for (auto& field : TDONNE) field.clear();
  int CPT = 1;
  int CPTG = 0;
  // A field is the run of characters since the last separator (BUFF), at most 255.
  auto store = [&](std::string_view BUFF, bool last) {
    BUFF = BUFF.substr(0, 255);
    if (CPT > int(TDONNE.size())) return;
    std::string_view value = BUFF;
    std::string unquoted;
    // The opening and closing quotes of a field give way to blanks, except on the last.
    if (!last && (value.starts_with('"') || host::clip(value).ends_with('"'))) {
      unquoted = value;
      if (unquoted.front() == '"') unquoted.front() = ' ';
      size_t end = host::clip(unquoted).size();
      if (end > 0 && unquoted[end - 1] == '"') unquoted[end - 1] = ' ';
      value = unquoted;
    }
    TDONNE[CPT - 1] = trimmed(value);
  };
  std::string_view sep = host::clip(SEP);
  const size_t LENS = sep.empty() ? 0 : sep.size() - 1;
  const std::string_view line = host::clip(VDONNE);
  const size_t LEND = line.size();
  size_t start = 0;
  for (size_t i = 0; i < LEND; ++i) {
    char c = line[i];
    if (c == '"') {
      CPTG = 1 - CPTG;
    } else if (!sep.empty() && CPTG == 0 && c == sep[0] && i + LENS < LEND &&
               (LENS == 0 || line.substr(i, LENS + 1) == sep)) {
      store(line.substr(start, i - start), false);
      ++CPT;
      i += LENS;
      start = i + 1;
    }
  }
  store(line.substr(start), true);
  return CPT;
}

}  // namespace plugin
