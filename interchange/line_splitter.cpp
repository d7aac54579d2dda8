#include "interchange/line_splitter.h"

#include <string>

namespace plugin {
namespace {

std::string_view trimmed(std::string_view s) { return host::clip(host::strip_leading(s)); }

}  // namespace

int FILTRE_DONNNE(std::string_view VDONNE, TDONNEES& TDONNE, std::string_view SEP) {
  for (auto& field : TDONNE) field.clear();
  int CPT = 1;
  int CPTG = 0;
  std::string BUFF;
  auto append = [&](char c) {
    if (BUFF.size() < 255) BUFF += c;
  };
  auto store = [&](std::string_view value) {
    if (CPT >= 1 && CPT <= int(TDONNE.size())) TDONNE[CPT - 1] = trimmed(value);
  };
  std::string_view sep = host::clip(SEP);
  const size_t LENS = sep.empty() ? 0 : sep.size() - 1;
  const std::string_view line = host::clip(VDONNE);
  const size_t LEND = line.size();
  for (size_t i = 0; i < LEND; ++i) {
    char c = line[i];
    if (c == '"') {
      CPTG = 1 - CPTG;
      append(c);
    } else if (!sep.empty() && CPTG == 0 && c == sep[0] && i + LENS < LEND &&
               (LENS == 0 || line.substr(i, LENS + 1) == sep)) {
      // The field ends: its opening and closing quotes give way to blanks.
      if (!BUFF.empty() && BUFF.front() == '"') BUFF.front() = ' ';
      std::string_view value = host::clip(BUFF);
      if (!value.empty() && value.back() == '"') BUFF[value.size() - 1] = ' ';
      store(BUFF);
      BUFF.clear();
      ++CPT;
      i += LENS;
    } else {
      append(c);
    }
  }
  // The last field keeps its quotes.
  store(BUFF);
  return CPT;
}

}  // namespace plugin
