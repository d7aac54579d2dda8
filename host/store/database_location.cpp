#include "host/store/database_location.h"

// Narrow strings only: the INI file is UTF-8 bytes.
#define SI_NO_CONVERSION
#include <SimpleIni.h>
#include <libpq-fe.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace host {
namespace {

constexpr const char* kMask = "***";

struct ConninfoDeleter {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

// libpq's own reading of a connection string (URI or key=value): the options it sets.
// Nothing when libpq cannot read it; `why` then holds libpq's reason.
std::optional<std::map<std::string, std::string>> libpq_reading(const std::string& url, std::string* why = nullptr) {
  char* error = nullptr;
  Conninfo options(PQconninfoParse(url.c_str(), &error));
  if (error) {
    if (why) *why = error;
    PQfreemem(error);
  }
  if (!options) return std::nullopt;
  std::map<std::string, std::string> given;
  for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
    if (o->val) given[o->keyword] = o->val;
  return given;
}

bool is_uri(const std::string& url) {
  size_t scheme = url.find("://");
  return scheme != std::string::npos && url.find_first_of("= \t", 0) > scheme;
}

using Span = std::pair<size_t, size_t>;  // [first, last) of the text

// Where a URI writes a password, read as libpq reads it: "USER:PASSWORD@" before the
// first "/" (libpq takes the first "@" there), and each "password=" parameter.
std::vector<Span> uri_passwords(const std::string& url) {
  std::vector<Span> spans;
  size_t start = url.find("://") + 3, p = start;
  while (p < url.size() && url[p] != '@' && url[p] != '/') ++p;
  if (p < url.size() && url[p] == '@') {
    size_t colon = url.find(':', start);
    if (colon < p) spans.push_back({colon + 1, p});
    start = p + 1;
  }
  size_t query = url.find('?', start);
  for (size_t a = query == std::string::npos ? url.size() : query + 1; a < url.size();) {
    size_t b = std::min(url.find('&', a), url.size());
    size_t eq = url.find('=', a);
    if (eq < b && url.compare(a, eq - a, "password") == 0) spans.push_back({eq + 1, b});
    a = b + 1;
  }
  return spans;
}

// Where a "key=value" string writes a password, read as libpq reads one: blanks around
// "=", a value quoted with '...' (\\ escapes) or running to the next blank.
std::vector<Span> keyword_passwords(const std::string& url) {
  std::vector<Span> spans;
  size_t i = 0, n = url.size();
  auto blank = [&](size_t at) { return std::isspace(static_cast<unsigned char>(url[at])) != 0; };
  while (i < n) {
    while (i < n && blank(i)) ++i;
    size_t key = i;
    while (i < n && url[i] != '=' && !blank(i)) ++i;
    std::string keyword = url.substr(key, i - key);
    while (i < n && blank(i)) ++i;
    if (i >= n || url[i] != '=') break;
    ++i;
    while (i < n && blank(i)) ++i;
    size_t value = i;
    if (i < n && url[i] == '\'') {
      for (++i; i < n && url[i] != '\''; ++i)
        if (url[i] == '\\') ++i;
      i = std::min(i + 1, n);
    } else {
      for (; i < n && !blank(i); ++i)
        if (url[i] == '\\') ++i;
      i = std::min(i, n);
    }
    if (keyword == "password") spans.push_back({value, i});
  }
  return spans;
}

std::vector<Span> written_passwords(const std::string& url) {
  return is_uri(url) ? uri_passwords(url) : keyword_passwords(url);
}

// `text` with each password written in `url` replaced by the mask.
std::string without_written_passwords(std::string text, const std::string& url) {
  for (const Span& s : written_passwords(url)) {
    std::string password = url.substr(s.first, s.second - s.first);
    if (password.empty()) continue;
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 3))
      text.replace(at, password.size(), kMask);
  }
  return text;
}

std::string masked_spans(std::string url) {
  std::vector<Span> spans = written_passwords(url);
  for (auto s = spans.rbegin(); s != spans.rend(); ++s) url.replace(s->first, s->second - s->first, kMask);
  return url;
}

// A value of a "key=value" string as libpq reads it back.
std::string quoted_value(const std::string& value) {
  std::string q = "'";
  for (char c : value) {
    if (c == '\'' || c == '\\') q += '\\';
    q += c;
  }
  return q + "'";
}

}  // namespace

std::string database_url(const std::string& folder) {
  if (const char* env = std::getenv("ZABOWIN_DB"); env && *env) return env;
  return configured_database_url(folder);
}

std::string configured_database_url(const std::string& folder) {
  // Read only: the runtime's INI writer replaces the file whole, so a read never sees
  // half of it.
  CSimpleIniA ini;
  if (ini.LoadFile((folder + "/zabowin.ini").c_str()) < 0) return "";
  const char* url = ini.GetValue(kDatabaseSection, kDatabaseKey, "");
  return url ? url : "";
}

bool is_postgresql_url(const std::string& url) {
  return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

std::string shown_url(const std::string& url) {
  auto given = libpq_reading(url);
  // Not a connection string libpq reads: each password where it would be written goes.
  if (!given) return masked_spans(url);
  if (given->count("password") == 0 || given->at("password").empty()) return url;
  // The URL as written, its passwords masked, as long as libpq reads it back the same but
  // for the password (a parameter's name may be percent-encoded, say): otherwise the
  // options libpq read, as a key=value string.
  std::string shown = masked_spans(url);
  auto again = libpq_reading(shown);
  auto expected = *given;
  expected["password"] = kMask;
  if (again && *again == expected) return shown;
  shown.clear();
  for (const auto& [keyword, value] : expected)
    shown += (shown.empty() ? "" : " ") + keyword + "=" + (keyword == "password" ? value : quoted_value(value));
  return shown;
}

bool url_holds_password(const std::string& url) {
  auto given = libpq_reading(url);
  if (!given) return masked_spans(url) != url;
  auto password = given->find("password");
  return password != given->end() && !password->second.empty();
}

std::string unreadable_url_reason(const std::string& url) {
  std::string why;
  if (libpq_reading(url, &why)) return "";
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return without_written_passwords(why.empty() ? "libpq cannot read it" : why, url);
}

bool holds_records(const std::string& folder) {
  if (!configured_database_url(folder).empty()) return true;
  struct stat st;
  return ::stat((folder + "/zabowin.db").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace host
