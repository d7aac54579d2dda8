/*
 * Builds every help text of zabowin from one command table: the overview of all commands in groups
 * with an example each, one command's help with its usage and aligned options, and a roff manual
 * page. commands_of pairs the table's rows with the parser's subcommands, so the overview and the
 * man page follow the table's order. value_name, option_lines and usage_of read each option off
 * CLI11 to show its names and value, while wrap and wrap_lines keep prose within kWidth columns.
 * HelpFormatter makes CLI11's --help print these same texts.
 */
#include "app/help.h"

#include <map>
#include <sstream>
#include <vector>

#include "app/command.h"

namespace app {
namespace {

// No wrapped line goes past this column, except when a single word is longer than the room left
// after the indent.
constexpr size_t kWidth = 100;

// The commands in the order of the overview, each with an example.
const std::vector<CommandInfo>& help_table() {
  // Built once, on first use; rows without a fourth field get the empty default for the
  // completion's word kinds.
  static const std::vector<CommandInfo> table = {
      {"init", "Head office", "zabowin -C /srv/office init"},
      {"migrate", "Head office", "zabowin -C /srv/office migrate --to postgresql://zabo@db.example/office"},
      {"demo-data", "Head office", "zabowin -C /srv/office demo-data --stores 5 --days 30"},
      {"demo", "Head office", "zabowin demo"},
      {"load", "Head office", "zabowin -C /srv/office load stores.json", "files"},
      {"dump", "Head office", "zabowin -C /srv/office dump ENTVTE", "tables"},
      {"logs", "Head office", "zabowin -C /srv/office logs --last"},
      {"gui", "Head office", "zabowin -C /srv/office gui"},
      {"export-accounting", "Exports", "zabowin -C /srv/office export-accounting --from 01/06/2010 --to 30/06/2010"},
      {"status", "Exports", "zabowin -C /srv/office status --summary"},
      {"control", "Exports", "zabowin -C /srv/office control --file /srv/exports/control.csv"},
      {"export-interchange", "Exports", "zabowin -C /srv/office export-interchange --days 7 --map 12=112"},
      {"export-dxr", "Exports", "zabowin -C /srv/office export-dxr --id SPORT --company ZB01 --map 12=4012"},
      {"import", "Import", "zabowin -C /srv/office import VTEN0001220100604153012.txt --dry-run", "files"},
      {"plugins", "Module", "zabowin plugins"},
      {"call", "Module", "zabowin -C /srv/office call EXPORTVENTE 2010-06-05 7 12 /srv/out 12=112", "procedures files"},
      {"open", "Module", "zabowin -C /srv/office open EXPORTVTEW --script run.txt", "windows none"},
      {"help", "Help", "zabowin help import", "commands none"},
  };
  return table;
}

// A linear search by name; nullptr for a command that is not in the table, which then gets its
// help without an example.
const CommandInfo* info_of(const std::string& name) {
  for (const CommandInfo& c : help_table())
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

std::vector<std::pair<CommandInfo, const CLI::App*>> commands_of(const CLI::App& cli) {
  std::vector<std::pair<CommandInfo, const CLI::App*>> out;
  for (const CommandInfo& c : help_table()) {
    // CLI11's get_subcommand throws OptionNotFound for a name the parser does not know; the catch
    // drops that row, so a table row without a parser command shows nowhere, and every pair kept
    // has a non-null parser entry.
    try {
      out.emplace_back(c, cli.get_subcommand(c.name));
    } catch (const CLI::OptionNotFound&) {
    }
  }
  return out;
}

std::string value_name(const CLI::Option* opt) {
  static const std::map<std::string, std::string> names = {
      {"--from", "DATE"},   {"--to", "DATE"},  {"--date", "DATE"},      {"--until", "DATE"},
      {"--stores", "LIST"}, {"--dir", "DIR"},  {"--map", "ZABO=FOURN"}, {"--days", "N"},
      {"--tickets", "N"},   {"--seed", "N"},   {"--id", "IDF"},         {"--company", "CODE"},
      {"--file", "PATH"},   {"--rfs", "CODE"}, {"--script", "FILE"},    {"-C", "DIR"}};
  // An option that may take no value shows no value name, so nothing follows its dashed name in
  // the usage or the options.
  if (opt->get_expected_min() == 0) return "";  // a flag
  // A name the command gave its value (type_name("URL")) comes first.
  if (std::string given = opt->get_type_name(); given == "URL") return given;
  auto known = names.find(opt->get_name());
  if (known != names.end()) return known->second;
  // Otherwise the name upper-cased, e.g. a positional named file shows as FILE; the cast through
  // unsigned char keeps std::toupper defined for bytes above 127.
  std::string name = opt->get_name();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

namespace {

// `text` wrapped at kWidth columns, every line after the first indented by `indent`.
std::string wrap(const std::string& text, size_t indent, size_t first_column = 0) {
  // `first_column` is how far the caller has already written on the first line, which is why the
  // first word there gets no leading space. A break is taken only once the line holds more than
  // the indent, so a word longer than the room left stays on its line rather than looping. For
  // example, with indent 22 and first column 22, a word that would end past column 100 starts a
  // new line of 22 spaces.
  std::string out, word;
  size_t column = first_column;
  std::istringstream words(text);
  while (words >> word) {
    if (column > indent && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (column > first_column || (column > indent && !out.empty())) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

// A footer wrapped: its lines run on as one paragraph, except that an indented line
// (a list) stands on its own and "Exit status" opens a paragraph.
std::string wrap_lines(const std::string& text, size_t indent) {
  // Lines gather into `paragraph` until a blank line, an indented line or an "Exit status" line
  // flushes them as one wrapped block.
  std::string out, paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) out += wrap(paragraph, indent) + "\n";
    paragraph.clear();
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t lead = line.find_first_not_of(' ');
    // A blank line (or one of spaces only) ends the paragraph and adds no line of its own.
    if (lead == std::string::npos) {
      flush();
      continue;
    }
    if (lead > 0) {
      flush();
      // An indented line keeps its indent, and its continuation lines go two columns further: with
      // indent 0, a line indented by 2 continues at column 4.
      out += std::string(lead, ' ') + wrap(line.substr(lead), indent + lead + 2, lead) + "\n";
      continue;
    }
    // A prefix test: rfind from position 0 matches only at the start of the line.
    if (line.rfind("Exit status", 0) == 0) flush();
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  flush();
  return out;
}

struct OptionLine {
  std::string names;  // "--from DATE" or "FILE"
  std::string description;
};

std::vector<OptionLine> option_lines(const CLI::App* app) {
  std::vector<OptionLine> lines;
  for (const CLI::Option* opt : app->get_options()) {
    // Every command has --help, so it is left out of each list.
    if (opt->get_name() == "--help" || opt->get_name() == "-h") continue;
    std::string names;
    // Short names come before long ones, joined by ", ", as in "-h, --help".
    for (const std::string& s : opt->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    // A positional has no dashed names, so its value name stands alone; a named option that takes
    // a value gets it appended, as in "--from DATE".
    if (!opt->nonpositional()) names = value_name(opt);
    std::string value = value_name(opt);
    if (opt->nonpositional() && !value.empty()) names += " " + value;
    lines.push_back({names, opt->get_description()});
  }
  return lines;
}

std::string usage_of(const CLI::App* app) {
  std::string usage = "zabowin [-C DIR] " + app->get_name();
  for (const CLI::Option* opt : app->get_options()) {
    if (opt->get_name() == "--help" || opt->get_name() == "-h") continue;
    std::string value = value_name(opt);
    std::string part = opt->nonpositional() ? opt->get_name() + (value.empty() ? "" : " " + value) : value;
    // Required options stand bare and the others in brackets, in the parser's order: a required
    // positional file and an optional --dry-run give "zabowin [-C DIR] import FILE [--dry-run]".
    usage += opt->get_required() ? " " + part : " [" + part + "]";
  }
  // The 7 is the width of "Usage: ", so the wrap counts columns from where the text really starts.
  return "Usage: " + wrap(usage, 9, 7) + "\n";
}

std::string subcommand_help(const CLI::App* app) {
  // The 11 is "zabowin " (8) plus " - " (3): for import the description starts at column 17.
  std::string out = "zabowin " + app->get_name() + " - " + wrap(app->get_description(), 2, app->get_name().size() + 11);
  out += "\n\n" + usage_of(app);
  std::vector<OptionLine> options = option_lines(app);
  if (!options.empty()) {
    size_t width = 0;
    for (const OptionLine& o : options) width = std::max(width, o.names.size());
    // One long name does not push every description right: names past 30 columns get their
    // description on the next line instead.
    width = std::min<size_t>(width, 30);
    out += "\nOptions:\n";
    for (const OptionLine& o : options) {
      std::string head = "  " + o.names;
      // Descriptions start at column width + 4: with "--from DATE" (11) the longest, they start at
      // 15, and "  --from DATE" (13) is padded with 2 spaces.
      if (head.size() > width + 3)
        head += "\n" + std::string(width + 4, ' ');
      else
        head += std::string(width + 4 - head.size(), ' ');
      out += head + wrap(o.description, width + 4, width + 4) + "\n";
    }
  }
  if (!app->get_footer().empty()) out += "\n" + wrap_lines(app->get_footer(), 0);
  // Only commands of the table have an example; the footer, when there is one, comes before it.
  if (const CommandInfo* info = info_of(app->get_name())) out += "\nExample:\n  " + std::string(info->example) + "\n";
  return out;
}

// What the data folder is, where relative paths are read from, and the forms of dates
// and store lists: the overview's and the manual page's first paragraph.
constexpr const char* kDescription =
    "Works in the data folder: the current folder, or DIR with -C. It must hold a head office (made by init, demo "
    "or demo-data). Relative paths on the command line (the files of load and import, --dir, --file, --script, "
    "the paths given to call) are read from the folder zabowin was started in, before -C. Dates are dd/mm/yyyy, "
    "dd/mm/yy or yyyy-mm-dd; store lists 1,5,12 or 3-7.";

// An environment variable the program reads.
struct EnvironmentEntry {
  const char* name;
  const char* text;
  bool test_knob = false;  // for the tests: in the manual page only, marked so
};

const std::vector<EnvironmentEntry>& environment() {
  static const std::vector<EnvironmentEntry> table = {
      {"ZABOWIN_DB",
       "A PostgreSQL URL: the records' server for this run, instead of the one zabowin.ini names (init --db) or "
       "zabowin.db"},
      {"ZABOWIN_NOW",
       "YYYY-MM-DDTHH:MM:SS: today's date and the clock fixed, for reproducible runs; another value is refused "
       "(exit 2)"},
      {"ZABOWIN_MODULE", "The plug-in module to load instead of librevarevav_evov.so beside the program"},
      {"DISPLAY, WAYLAND_DISPLAY", "zabowin without a command opens the main window when one of them is set"},
      {"PGPASSWORD, PGCONNECT_TIMEOUT, PGOPTIONS",
       "Read by the PostgreSQL client for a head office on a server (a password is better kept in ~/.pgpass)"},
      {"ZABOWIN_DB_TIMEOUT", "Seconds to wait for a server and its locks instead of 10 and 15", true},
      {"ZABOWIN_DB_PER_FOLDER", "Set: each data folder gets a schema of its own on the server", true},
  };
  return table;
}

// Command lines that show how the commands go together.
const std::vector<std::pair<const char*, const char*>>& examples() {
  static const std::vector<std::pair<const char*, const char*>> table = {
      {"zabowin -C /srv/office init && zabowin -C /srv/office load stores.json",
       "A new head office, with records from stores.json of the current folder."},
      {"zabowin -C /srv/office export-accounting --from 01/06/26 --to 30/06/26 --dir exports",
       "June 2026's sales days into a new file of ./exports (read from the current folder, not /srv/office)."},
      {"zabowin -C /srv/office import \"VTEN00012 juin.txt\" --dry-run --json",
       "What an import would add, change and delete, taken back at the end."},
      {"ZABOWIN_NOW=2010-06-06T09:30:15 zabowin -C /srv/office control --file control.csv",
       "The unattended control with a fixed clock, as a test or a replay runs it."},
      {"zabowin -C /srv/office control --file control.csv --json | jq -r '.days_changed[] | \"\\(.date) \\(.store)\"'",
       "The days changed since their export, one per line, for a script."},
      {"zabowin -C /srv/office logs --json | jq '.logs[] | select(.outcome == \"errors\")'",
       "The runs that ended with errors, with what each was."},
      {"source <(zabowin help --completion)", "The bash completion in the current shell."},
  };
  return table;
}

// What --json prints, and the keys of the object.
constexpr const char* kJsonSection =
    "--json on export-accounting, export-interchange, export-dxr, import and control prints one JSON object per "
    "run on standard output, for every failure too (a usage error, a folder without a head office, a database "
    "that cannot be reached); the English lines then go to standard error. Its keys are always there: command; "
    "outcome (ok, errors or refused); exit (0, 1 or 2); error (why nothing ran, or null); log (the run's log, or "
    "null); messages (the windows' message boxes); files (path, bytes, lines); dry_run; days_exported (date, "
    "store: the days recorded as exported); days_refused (date, store, reason); days_changed (date, store: the "
    "days the control found changed since their export); errors (text, date, store: every error line of the "
    "log, with the day and store it names, else null); import (null, or summary (null when nothing was written), "
    "refused_lines, tickets_deleted, tickets_changed, lines_deleted, lines_changed). Dates are YYYY-MM-DD. "
    "logs --json prints {\"logs\": [{name, path, started, outcome, title, covered, command}]}.";

std::string overview(const CLI::App& cli) {
  std::string out =
      "zabowin - the head office's sales exchange: exports, imports and their control\n\n"
      "Usage: zabowin [-C DIR] COMMAND [OPTIONS]\n"
      "       zabowin help COMMAND     the options of a command, with an example\n\n" +
      wrap(kDescription, 0) + "\n";
  std::string group;
  for (const auto& [c, sub] : commands_of(cli)) {
    if (group != c.group) {
      group = c.group;
      out += "\n" + group + "\n";
    }
    std::string head = "  " + std::string(c.name);
    // Names are padded to column 22, where wrap also continues the description: "
    // export-accounting" is 19 characters, padded by 3; a name reaching column 22 still gets one
    // space.
    head += std::string(head.size() < 22 ? 22 - head.size() : 1, ' ');
    out += head + wrap(sub->get_description(), 22, 22) + "\n";
    // The example sits under the description at column 24 and is never wrapped.
    out += std::string(24, ' ') + c.example + "\n";
  }
  out +=
      "\nOptions:\n  -C DIR                Work in the head office of DIR\n"
      "  --version             Print the version\n  -h, --help            Print this help\n"
      "\nEnvironment:\n";
  for (const EnvironmentEntry& e : environment()) {
    if (e.test_knob) continue;
    std::string head = "  " + std::string(e.name);
    // A name too long for its column puts its text on the next line at column 24, as the
    // PostgreSQL variables' joined names do.
    head += head.size() < 24 ? std::string(24 - head.size(), ' ') : "\n" + std::string(24, ' ');
    out += head + wrap(e.text, 24, 24) + "\n";
  }
  out += "\nExit status: 0 success, 1 the run had errors (its log ends in E.INF), 2 bad usage.\n";
  return out;
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    // The root parser (no parent) gets the overview and each subcommand its own help; the other
    // two arguments are not used.
    if (app->get_parent() == nullptr) return overview(*app);
    return subcommand_help(app);
  }
};

// roff text: backslashes, hyphens and double quotes escaped (a quote would end a macro's
// argument: `.B import "a b.txt"`), a leading dot or quote guarded.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else if (c == '"')
      out += "\\(dq";
    else
      out += c;
  }
  // \& is a zero-width escape, so a text starting with a dot or quote is not read as a roff
  // request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::shared_ptr<CLI::FormatterBase> help_formatter() { return std::make_shared<HelpFormatter>(); }

std::string command_help(const CLI::App& cli, const std::string& command) {
  if (command.empty()) return overview(cli);
  try {
    // An unknown name makes CLI11 throw OptionNotFound, which becomes "" so that a caller can tell
    // the case by emptiness.
    return subcommand_help(cli.get_subcommand(command));
  } catch (const CLI::OptionNotFound&) {
    return "";
  }
}

std::string man_page(const CLI::App& cli) {
  // The third field of .TH is left empty; the fourth names the program with its version.
  std::string out = ".TH ZABOWIN 1 \"\" \"zabowin " + std::string(kVersion) + "\" \"User Commands\"\n";
  out += ".SH NAME\nzabowin \\- the head office's sales exchange: exports, imports and their control\n";
  out += ".SH SYNOPSIS\n.B zabowin\n[\\-C DIR] COMMAND [OPTIONS]\n";
  out += ".SH DESCRIPTION\n" + roff(kDescription) + "\n";
  std::string group;
  for (const auto& [c, sub] : commands_of(cli)) {
    if (group != c.group) {
      group = c.group;
      // The group is quoted because .SH takes one argument and names like "Head office" hold a
      // space; roff turns any inner quote into \(dq so it cannot end the argument early.
      out += ".SH \"" + roff(group) + "\"\n";
    }
    out += ".TP\n.B " + roff(c.name) + "\n" + roff(sub->get_description()) + "\n";
    // Each option is a tagged paragraph indented (.RS … .RE) under its command's .TP entry.
    for (const OptionLine& o : option_lines(sub))
      out += ".RS\n.TP\n.B " + roff(o.names) + "\n" + roff(o.description) + "\n.RE\n";
    if (!sub->get_footer().empty()) out += ".IP\n" + roff(sub->get_footer()) + "\n";
    out += ".IP\nExample: " + roff(c.example) + "\n";
  }
  out += ".SH JSON\n" + roff(kJsonSection) + "\n";
  out += ".SH EXAMPLES\n";
  for (const auto& [line, what] : examples()) out += ".TP\n.B " + roff(line) + "\n" + roff(what) + "\n";
  out += ".SH \"EXIT STATUS\"\n0 success, 1 the run had errors (its log ends in E.INF), 2 bad usage.\n";
  out += ".SH ENVIRONMENT\n";
  for (const EnvironmentEntry& e : environment())
    out += ".TP\n.B " + roff(e.name) + "\n" + roff(e.text) + (e.test_knob ? " (for the tests)" : "") + "\n";
  out +=
      ".SH FILES\n.TP\n.I zabowin.db\nthe head office's records (unless a server holds them)\n.TP\n.I zabowin.ini\n"
      "the windows' saved settings, and under [Database] the URL of the records' server\n.TP\n.I LOG/\nthe run "
      "logs\n";
  return out;
}

}  // namespace app
