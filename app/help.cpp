#include "app/help.h"

#include <map>
#include <sstream>
#include <vector>

#include "app/command.h"

namespace app {
namespace {

constexpr size_t kWidth = 100;

struct CommandInfo {
  const char* name;
  const char* group;
  const char* example;
};

// The commands in the order of the overview, each with an example.
const std::vector<CommandInfo>& command_table() {
  static const std::vector<CommandInfo> table = {
      {"init", "Head office", "zabowin -C /srv/office init"},
      {"migrate", "Head office", "zabowin -C /srv/office migrate --to postgresql://zabo@db.example/office"},
      {"demo-data", "Head office", "zabowin -C /srv/office demo-data --stores 5 --days 30"},
      {"demo", "Head office", "zabowin demo"},
      {"load", "Head office", "zabowin -C /srv/office load stores.json"},
      {"dump", "Head office", "zabowin -C /srv/office dump ENTVTE"},
      {"logs", "Head office", "zabowin -C /srv/office logs --last"},
      {"gui", "Head office", "zabowin -C /srv/office gui"},
      {"export-accounting", "Exports", "zabowin -C /srv/office export-accounting --from 01/06/2010 --to 30/06/2010"},
      {"status", "Exports", "zabowin -C /srv/office status --summary"},
      {"control", "Exports", "zabowin -C /srv/office control --file /srv/exports/control.csv"},
      {"export-interchange", "Exports", "zabowin -C /srv/office export-interchange --days 7 --map 12=112"},
      {"export-dxr", "Exports", "zabowin -C /srv/office export-dxr --id SPORT --company ZB01 --map 12=4012"},
      {"import", "Import", "zabowin -C /srv/office import VTEN0001220100604153012.txt --dry-run"},
      {"plugins", "Module", "zabowin plugins"},
      {"call", "Module", "zabowin -C /srv/office call EXPORTVENTE 2010-06-05 7 12 /srv/out 12=112"},
      {"open", "Module", "zabowin -C /srv/office open EXPORTVTEW --script run.txt"},
      {"help", "Help", "zabowin help import"},
  };
  return table;
}

// The commands of the table that `cli` has, with their parser entries, in table order.
std::vector<std::pair<CommandInfo, const CLI::App*>> commands_of(const CLI::App& cli) {
  std::vector<std::pair<CommandInfo, const CLI::App*>> out;
  for (const CommandInfo& c : command_table()) {
    try {
      out.emplace_back(c, cli.get_subcommand(c.name));
    } catch (const CLI::OptionNotFound&) {
    }
  }
  return out;
}

const CommandInfo* info_of(const std::string& name) {
  for (const CommandInfo& c : command_table())
    if (name == c.name) return &c;
  return nullptr;
}

// The value an option takes, as the help shows it.
std::string value_name(const CLI::Option* opt) {
  static const std::map<std::string, std::string> names = {
      {"--from", "DATE"},   {"--to", "DATE"},  {"--date", "DATE"},      {"--until", "DATE"},
      {"--stores", "LIST"}, {"--dir", "DIR"},  {"--map", "ZABO=FOURN"}, {"--days", "N"},
      {"--tickets", "N"},   {"--seed", "N"},   {"--id", "IDF"},         {"--company", "CODE"},
      {"--file", "PATH"},   {"--rfs", "CODE"}, {"--script", "FILE"},    {"-C", "DIR"}};
  if (opt->get_expected_min() == 0) return "";  // a flag
  // A name the command gave its value (type_name("URL")) comes first.
  if (std::string given = opt->get_type_name(); given == "URL") return given;
  auto known = names.find(opt->get_name());
  if (known != names.end()) return known->second;
  std::string name = opt->get_name();
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// `text` wrapped at kWidth columns, every line after the first indented by `indent`.
std::string wrap(const std::string& text, size_t indent, size_t first_column = 0) {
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
  std::string out, paragraph;
  auto flush = [&] {
    if (!paragraph.empty()) out += wrap(paragraph, indent) + "\n";
    paragraph.clear();
  };
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t lead = line.find_first_not_of(' ');
    if (lead == std::string::npos) {
      flush();
      continue;
    }
    if (lead > 0) {
      flush();
      out += std::string(lead, ' ') + wrap(line.substr(lead), indent + lead + 2, lead) + "\n";
      continue;
    }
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
    if (opt->get_name() == "--help" || opt->get_name() == "-h") continue;
    std::string names;
    for (const std::string& s : opt->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const std::string& l : opt->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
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
    usage += opt->get_required() ? " " + part : " [" + part + "]";
  }
  return "Usage: " + wrap(usage, 9, 7) + "\n";
}

std::string subcommand_help(const CLI::App* app) {
  std::string out = "zabowin " + app->get_name() + " - " + wrap(app->get_description(), 2, app->get_name().size() + 11);
  out += "\n\n" + usage_of(app);
  std::vector<OptionLine> options = option_lines(app);
  if (!options.empty()) {
    size_t width = 0;
    for (const OptionLine& o : options) width = std::max(width, o.names.size());
    width = std::min<size_t>(width, 30);
    out += "\nOptions:\n";
    for (const OptionLine& o : options) {
      std::string head = "  " + o.names;
      if (head.size() > width + 3)
        head += "\n" + std::string(width + 4, ' ');
      else
        head += std::string(width + 4 - head.size(), ' ');
      out += head + wrap(o.description, width + 4, width + 4) + "\n";
    }
  }
  if (!app->get_footer().empty()) out += "\n" + wrap_lines(app->get_footer(), 0);
  if (const CommandInfo* info = info_of(app->get_name())) out += "\nExample:\n  " + std::string(info->example) + "\n";
  return out;
}

std::string overview(const CLI::App& cli) {
  std::string out =
      "zabowin - the head office's sales exchange: exports, imports and their control\n\n"
      "Usage: zabowin [-C DIR] COMMAND [OPTIONS]\n"
      "       zabowin help COMMAND     the options of a command, with an example\n\n" +
      wrap(
          "Works in the data folder: the current folder, or DIR with -C. It must hold a head office (made by init, "
          "demo or demo-data). Dates are dd/mm/yyyy or yyyy-mm-dd; store lists 1,5,12 or 3-7.",
          0) +
      "\n";
  std::string group;
  for (const auto& [c, sub] : commands_of(cli)) {
    if (group != c.group) {
      group = c.group;
      out += "\n" + group + "\n";
    }
    std::string head = "  " + std::string(c.name);
    head += std::string(head.size() < 22 ? 22 - head.size() : 1, ' ');
    out += head + wrap(sub->get_description(), 22, 22) + "\n";
    out += std::string(24, ' ') + c.example + "\n";
  }
  out +=
      "\nOptions:\n  -C DIR                Work in the head office of DIR\n"
      "  --version             Print the version\n  -h, --help            Print this help\n"
      "\nEnvironment:\n  ZABOWIN_DB            A PostgreSQL URL: the records' server for this run, instead of\n"
      "                        the one zabowin.ini names (init --db) or zabowin.db\n"
      "\nExit status: 0 success, 1 the run had errors (its log ends in E.INF), 2 bad usage.\n";
  return out;
}

class HelpFormatter : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    if (app->get_parent() == nullptr) return overview(*app);
    return subcommand_help(app);
  }
};

// roff text: backslashes and hyphens escaped, a leading dot or quote guarded.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::shared_ptr<CLI::FormatterBase> help_formatter() { return std::make_shared<HelpFormatter>(); }

std::string command_help(const CLI::App& cli, const std::string& command) {
  if (command.empty()) return overview(cli);
  try {
    return subcommand_help(cli.get_subcommand(command));
  } catch (const CLI::OptionNotFound&) {
    return "";
  }
}

std::string man_page(const CLI::App& cli) {
  std::string out = ".TH ZABOWIN 1 \"\" \"zabowin " + std::string(kVersion) + "\" \"User Commands\"\n";
  out += ".SH NAME\nzabowin \\- the head office's sales exchange: exports, imports and their control\n";
  out += ".SH SYNOPSIS\n.B zabowin\n[\\-C DIR] COMMAND [OPTIONS]\n";
  out +=
      ".SH DESCRIPTION\nWorks in the data folder: the current folder, or DIR with \\-C. It must hold a head "
      "office (made by init, demo or demo\\-data). Dates are dd/mm/yyyy or yyyy\\-mm\\-dd; store lists 1,5,12 "
      "or 3\\-7.\n";
  std::string group;
  for (const auto& [c, sub] : commands_of(cli)) {
    if (group != c.group) {
      group = c.group;
      out += ".SH \"" + roff(group) + "\"\n";
    }
    out += ".TP\n.B " + roff(c.name) + "\n" + roff(sub->get_description()) + "\n";
    for (const OptionLine& o : option_lines(sub))
      out += ".RS\n.TP\n.B " + roff(o.names) + "\n" + roff(o.description) + "\n.RE\n";
    if (!sub->get_footer().empty()) out += ".IP\n" + roff(sub->get_footer()) + "\n";
    out += ".IP\nExample: " + roff(c.example) + "\n";
  }
  out += ".SH \"EXIT STATUS\"\n0 success, 1 the run had errors (its log ends in E.INF), 2 bad usage.\n";
  out +=
      ".SH ENVIRONMENT\n.TP\n.B ZABOWIN_DB\na PostgreSQL URL: the records' server for this run, instead of the one "
      "zabowin.ini names (init \\-\\-db) or zabowin.db\n";
  out +=
      ".SH FILES\n.TP\n.I zabowin.db\nthe head office's records (unless a server holds them)\n.TP\n.I zabowin.ini\n"
      "the windows' saved settings, and under [Database] the URL of the records' server\n.TP\n.I LOG/\nthe run "
      "logs\n";
  return out;
}

std::string bash_completion(const CLI::App& cli) {
  std::string commands, cases;
  for (const auto& [c, sub] : commands_of(cli)) {
    commands += std::string(commands.empty() ? "" : " ") + c.name;
    std::string options = "--help";
    for (const CLI::Option* opt : sub->get_options())
      if (opt->nonpositional() && opt->get_name() != "--help" && opt->get_name() != "-h")
        for (const std::string& l : opt->get_lnames()) options += " --" + l;
    cases += "    " + std::string(c.name) + ") options=\"" + options + "\" ;;\n";
  }
  return "# bash completion for zabowin\n"
         "_zabowin() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"${COMP_WORDS[COMP_CWORD-1]}\" command=\"\" i options\n"
         "  if [[ $prev == -C || $prev == --dir ]]; then COMPREPLY=($(compgen -d -- \"$cur\")); return; fi\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case \"${COMP_WORDS[i]}\" in\n"
         "      -C) ((i++)) ;;\n"
         "      -*) ;;\n"
         "      *) command=\"${COMP_WORDS[i]}\"; break ;;\n"
         "    esac\n"
         "  done\n"
         "  if [[ -z $command ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         commands +
         " -C --help --version\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  if [[ $command == help ]]; then COMPREPLY=($(compgen -W \"" +
         commands +
         "\" -- \"$cur\")); return; fi\n"
         "  case \"$command\" in\n" +
         cases +
         "    *) options=\"--help\" ;;\n"
         "  esac\n"
         "  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
         "  else COMPREPLY=($(compgen -f -- \"$cur\")); fi\n"
         "}\n"
         "complete -F _zabowin zabowin\n";
}

}  // namespace app
