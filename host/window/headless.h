// The headless back-end of the window runtime: a script of user actions drives the
// windows, and a transcript records what they showed.
//
// Script lines (one action each; "#" starts a comment):
//   set NAME VALUE     type VALUE into the entry NAME (read through its picture) and
//                      leave it (the entry's accepted event)
//   type NAME VALUE    type VALUE into the entry NAME and stay in it (no event; a key
//                      such as Tab usually follows)
//   tick NAME          tick the check box NAME      untick NAME   untick it
//   press NAME         press the button NAME
//   pick NAME #N       select row N of the list NAME  (pick NAME =TEXT: the row whose
//                      first column reads TEXT); the list scrolls to show it
//   scroll NAME #N     scroll the list NAME so that row N is its first visible row
//   key NAME KEY       press KEY (F3, Insert, CtrlF5, Enter, ...) on the control NAME
//   focus              the window regains the focus
//   close              close the window
//   answer VALUE       answers the next message box (Ok, Yes, No, Cancel...), dialog
//                      (a path) or pop-up menu (an entry's text, or #N)
// A window with a timer receives its timer events back to back and takes no action from
// the script. A window waiting with an empty script is closed.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/window/window.h"

namespace host {

struct ScriptAction {
  int line = 0;
  std::string verb, target, value;
};

// Parses script text (UTF-8); problems are reported as "line N: ...".
std::vector<ScriptAction> parse_script(std::string_view text, std::vector<std::string>* problems);

struct ShownMessage {
  std::string text;  // host text
  std::string caption;
  int answer = 0;
};

class HeadlessBackend : public WindowBackend {
 public:
  void add_script(std::vector<ScriptAction> actions);
  // Parses and adds script text; false (with problems recorded) when a line is malformed.
  bool add_script_text(std::string_view utf8);

  // What the windows showed.
  std::vector<ShownMessage> messages() const;
  // The rows a list last showed, by "WINDOW.CONTROL".
  std::vector<ListRow> list_rows(const std::string& window, const std::string& control) const;
  // Script actions that could not be carried out.
  std::vector<std::string> problems() const;
  // Called for every message box shown (the command line prints them).
  void on_message(std::function<void(const ShownMessage&)> f) { on_message_ = std::move(f); }
  // Called whenever a progress bar shows a new value, with the window's title (a host
  // text) and the value; the command line draws it on the terminal.
  void on_progress(std::function<void(const std::string& title, int value)> f) { on_progress_ = std::move(f); }
  // The rows a list shows at once (20 unless set; 0: every row, as on a very tall screen).
  void set_list_height(int rows) { list_height_ = rows; }

  void opened(Window& w) override;
  void closed(Window& w) override;
  void changed(Window& w, int control) override;
  UserEvent wait(Window& w) override;
  int message(const MessageBox& box) override;
  std::optional<std::string> choose_folder(std::string_view title, std::string_view start) override;
  std::optional<std::string> choose_file(std::string_view title, std::string_view pattern) override;
  int popup(const std::vector<std::string>& entries) override;
  int visible_rows(const Window& w, int control) override;

 private:
  bool apply(Window& w, const ScriptAction& a, UserEvent& out);
  void problem(const ScriptAction& a, const std::string& what);
  std::optional<std::string> take_answer();
  void snapshot(Window& w, const Control& c);

  mutable std::mutex mutex_;
  std::vector<ScriptAction> script_;
  size_t next_ = 0;
  std::vector<ShownMessage> messages_;
  std::map<std::string, std::vector<ListRow>> lists_;
  std::vector<std::string> problems_;
  std::vector<std::string> opened_;
  std::function<void(const ShownMessage&)> on_message_;
  std::function<void(const std::string&, int)> on_progress_;
  int list_height_ = 20;
};

// The installed headless back-end, or null when another back-end runs.
HeadlessBackend* headless();
// Installs a fresh headless back-end (tests, the command line) and returns it.
HeadlessBackend& install_headless();

}  // namespace host
