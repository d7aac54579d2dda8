#include "app/completion.h"

#include "app/help.h"

namespace app {
namespace {

// The kind of word an option's value is.
std::string value_kind(const CLI::Option* opt) {
  std::string value = value_name(opt);
  if (value == "DIR") return "dirs";
  if (value == "FILE" || value == "PATH") return "files";
  if (value == "LIST") return "stores";
  return "none";
}

// The helpers the completion function calls. _zabowin_unquote: the word as the shell
// will read it (quotes and backslashes taken off), so that a name typed `ma\ v` or
// `"ma v` finds "ma vente.txt". _zabowin_offer KIND WORD: the replies; file and folder
// names are given whole and the shell quotes them (compopt -o filenames).
constexpr const char* kHelpers = R"bash(_zabowin_unquote() {
  local w=$1 out="" i c
  case $w in
    \'*) w=${w#\'}; REPLY=${w%\'}; return ;;
    \"*) w=${w#\"}; REPLY=${w%\"}; return ;;
  esac
  for ((i = 0; i < ${#w}; i++)); do
    c=${w:i:1}
    if [[ $c == \\ ]]; then ((i++)); c=${w:i:1}; fi
    out+=$c
  done
  REPLY=$out
}
_zabowin_words() {
  if [[ -n $folder ]]; then "$program" -C "$folder" complete-words "$1" 2>/dev/null
  else "$program" complete-words "$1" 2>/dev/null; fi
}
_zabowin_offer() {
  local kind=$1 cur=$2 IFS=$'\n' head=""
  _zabowin_unquote "$cur"
  case $kind in
    dirs) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$REPLY")) ;;
    files) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$REPLY")) ;;
    stores)
      [[ $cur == *,* ]] && head=${cur%,*},
      COMPREPLY=($(compgen -P "$head" -W "$(_zabowin_words stores)" -- "${cur##*,}")) ;;
    windows|procedures|tables) COMPREPLY=($(compgen -W "$(_zabowin_words "$kind")" -- "$cur")) ;;
    commands) COMPREPLY=($(IFS=' '; compgen -W "$_zabowin_commands" -- "$cur")) ;;
    *) COMPREPLY=() ;;
  esac
}
)bash";

// The completion function: the program, the folder given with -C and the command are
// read from the words before the cursor; the words that are not options, nor values of
// options, are counted to know which kind the word at the cursor is.
constexpr const char* kFunction = R"bash(_zabowin() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  local program=${COMP_WORDS[0]/#\~/$HOME} folder="" command="" i n=0 w kinds kind
  local options="--help" values=" " words="none"
  for ((i = 1; i < COMP_CWORD; i++)); do
    w=${COMP_WORDS[i]}
    if [[ -z $command ]]; then
      case $w in
        -C) ((i++)); _zabowin_unquote "${COMP_WORDS[i]}"; folder=${REPLY/#\~/$HOME} ;;
        -*) ;;
        *) command=$w; _zabowin_command "$command" ;;
      esac
    elif [[ $values == *" $w:"* ]]; then ((i++))
    elif [[ $w != -* ]]; then ((n++))
    fi
  done
  if [[ -z $command ]]; then
    if [[ $prev == -C ]]; then _zabowin_offer dirs "$cur"; return; fi
    COMPREPLY=($(compgen -W "$_zabowin_commands -C --help --version" -- "$cur"))
    return
  fi
  if [[ $prev != "$command" && $values == *" $prev:"* ]]; then
    kind=${values#*" $prev:"}
    _zabowin_offer "${kind%% *}" "$cur"
    return
  fi
  if [[ $cur == -* ]]; then COMPREPLY=($(compgen -W "$options" -- "$cur")); return; fi
  kinds=($words)
  ((n < ${#kinds[@]})) || n=$((${#kinds[@]} - 1))
  _zabowin_offer "${kinds[n]}" "$cur"
}
complete -F _zabowin zabowin
)bash";

}  // namespace

std::string bash_completion(const CLI::App& cli) {
  std::string commands, cases;
  for (const auto& [c, sub] : commands_of(cli)) {
    commands += std::string(commands.empty() ? "" : " ") + c.name;
    std::string options = "--help", values = " ";
    for (const CLI::Option* opt : sub->get_options()) {
      if (!opt->nonpositional() || opt->get_name() == "--help" || opt->get_name() == "-h") continue;
      for (const std::string& l : opt->get_lnames()) {
        options += " --" + l;
        if (!value_name(opt).empty()) values += "--" + l + ":" + value_kind(opt) + " ";
      }
    }
    std::string words = *c.words ? c.words : "none";
    cases += "    " + std::string(c.name) + ") options=\"" + options + "\" values=\"" + values + "\" words=\"" + words +
             "\" ;;\n";
  }
  return "# bash completion for zabowin\n"
         "_zabowin_commands=\"" +
         commands + "\"\n" + kHelpers +
         "# The options of a command, the kinds of their values, the kinds of its other words.\n"
         "_zabowin_command() {\n"
         "  case $1 in\n" +
         cases +
         "  esac\n"
         "}\n" +
         kFunction;
}

}  // namespace app
