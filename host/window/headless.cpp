/*
 * Drives windows from a script of user actions and records what they showed. parse_script turns
 * text into ScriptAction lines, and add_script or add_script_text append them to script_. Each
 * wait() call takes the next action and apply() turns it into a UserEvent; a failing action is
 * recorded as a problem and skipped. take_answer() consumes an "answer" line only when it comes
 * next, for message boxes, dialogs and pop-ups. One mutex guards the script cursor and the
 * transcripts; opened() and changed() snapshot lists and report progress.
 */
#include "host/window/headless.h"

#include <strings.h>

#include <algorithm>
#include <memory>

#include "host/base/cp1252.h"
#include "host/base/text.h"

namespace host {
namespace {

// Case-insensitive equality. The size check comes first because strncasecmp over a.size() alone
// would let "set" match "settle".
bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Returns the first word up to a space and leaves s at what follows that space. Example: "press OK
// x" gives "press" and leaves "OK x"; with no space, s becomes empty.
std::string_view next_word(std::string_view& s) {
  s = strip_leading(s);
  size_t end = s.find(' ');
  std::string_view word = s.substr(0, end);
  s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
  return word;
}

struct ButtonName {
  int button;
  std::string_view name;
};
// Matches an answer's text to a message-box button bit; the names are distinct, so at most one
// entry matches.
constexpr ButtonName kButtons[] = {{kButtonOk, "Ok"},        {kButtonYes, "Yes"},     {kButtonNo, "No"},
                                   {kButtonAbort, "Abort"},  {kButtonRetry, "Retry"}, {kButtonIgnore, "Ignore"},
                                   {kButtonCancel, "Cancel"}};

// Holds the back-end install_headless made, so headless() can check that it is still the installed
// one.
std::shared_ptr<HeadlessBackend>& current() {
  static std::shared_ptr<HeadlessBackend> h;
  return h;
}

}  // namespace

// Splits on '\n' and drops a trailing '\r'. line_no counts blank and '#' lines too, so problems
// name the text's real line. Verbs are case-insensitive. A line with an unknown verb or a missing
// target is reported and left out.
std::vector<ScriptAction> parse_script(std::string_view text, std::vector<std::string>* problems) {
  std::vector<ScriptAction> out;
  int line_no = 0;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = clip(strip_leading(line));
    if (line.empty() || line[0] == '#') continue;
    ScriptAction a;
    a.line = line_no;
    std::string_view rest = line;
    a.verb = std::string(next_word(rest));
    // These verbs take no target, so for "answer Yes" the whole rest, "Yes", is the value; for
    // "pick LIST =Dupont" the target is "LIST" and the value "=Dupont".
    bool needs_target = !(same(a.verb, "focus") || same(a.verb, "close") || same(a.verb, "answer"));
    if (needs_target) a.target = std::string(next_word(rest));
    a.value = from_utf8_lossy(clip(strip_leading(rest)));
    static const char* kVerbs[] = {"set",    "type", "tick",  "untick", "press", "pick",
                                   "scroll", "key",  "focus", "close",  "answer"};
    bool known = false;
    for (const char* v : kVerbs) known = known || same(a.verb, v);
    if (!known || (needs_target && a.target.empty())) {
      if (problems)
        problems->push_back("line " + std::to_string(line_no) + ": cannot read \"" + std::string(line) + "\"");
      continue;
    }
    out.push_back(std::move(a));
  }
  return out;
}

// Appends without resetting next_, so new actions run after any still pending.
void HeadlessBackend::add_script(std::vector<ScriptAction> actions) {
  std::lock_guard lock(mutex_);
  for (auto& a : actions) script_.push_back(std::move(a));
}

// Parses outside the lock. Good lines are added even when others fail; the result is false if any
// line was bad.
bool HeadlessBackend::add_script_text(std::string_view utf8) {
  std::vector<std::string> bad;
  auto actions = parse_script(utf8, &bad);
  std::lock_guard lock(mutex_);
  for (auto& a : actions) script_.push_back(std::move(a));
  for (auto& p : bad) problems_.push_back(p);
  return bad.empty();
}

std::vector<ShownMessage> HeadlessBackend::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

std::vector<ListRow> HeadlessBackend::list_rows(const std::string& window, const std::string& control) const {
  std::lock_guard lock(mutex_);
  auto it = lists_.find(window + "." + control);
  return it == lists_.end() ? std::vector<ListRow>{} : it->second;
}

std::vector<std::string> HeadlessBackend::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

// Only named lists are kept, under "WINDOW.CONTROL", as list_rows looks them up; each change
// replaces the rows.
void HeadlessBackend::snapshot(Window& w, const Control& c) {
  if (c.kind != ControlKind::kList || c.name.empty()) return;
  std::lock_guard lock(mutex_);
  lists_[w.name() + "." + c.name] = c.rows;
}

void HeadlessBackend::opened(Window& w) {
  {
    // The lock is released before changed(), because snapshot() takes the same non-recursive
    // mutex.
    std::lock_guard lock(mutex_);
    opened_.push_back(w.name());
  }
  changed(w, 0);
}

void HeadlessBackend::closed(Window&) {}

// Control 0 means the whole window. Progress is reported only while the window is open, with the
// value truncated to int.
void HeadlessBackend::changed(Window& w, int control) {
  auto show = [&](const Control& c) {
    snapshot(w, c);
    if (c.kind == ControlKind::kProgress && on_progress_ && w.is_open())
      on_progress_(w.spec().title, int(c.value.number()));
  };
  if (control != 0) {
    show(w.control(control));
    return;
  }
  for (const Control& c : w.controls()) show(c);
}

void HeadlessBackend::problem(const ScriptAction& a, const std::string& what) {
  std::lock_guard lock(mutex_);
  problems_.push_back("line " + std::to_string(a.line) + ": " + what);
}

// A timer window gets a timer event on every call and uses up no script. Actions that give no
// event (type, failures) are consumed and the loop goes on. An exhausted script closes the window.
// The lock is dropped before apply() because problem() takes it.
UserEvent HeadlessBackend::wait(Window& w) {
  if (w.timer() > 0) return {Event::kTimer, 0, KeyCode::kNone};
  while (true) {
    ScriptAction a;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= script_.size()) return {Event::kCloseWindow, 0, KeyCode::kNone};
      a = script_[next_++];
    }
    UserEvent e;
    if (apply(w, a, e)) return e;
  }
}

bool HeadlessBackend::apply(Window& w, const ScriptAction& a, UserEvent& out) {
  if (same(a.verb, "close")) {
    out = {Event::kCloseWindow, 0, KeyCode::kNone};
    return true;
  }
  if (same(a.verb, "focus")) {
    out = {Event::kGainFocus, 0, KeyCode::kNone};
    return true;
  }
  // An "answer" that reaches here was not taken by a message box, dialog or pop-up, which take it
  // with take_answer().
  if (same(a.verb, "answer")) {
    problem(a, "no message box or dialog is waiting for \"answer " + to_utf8(a.value) + "\"");
    return false;
  }
  Control* c = w.find(a.target);
  if (!c) {
    problem(a, "window " + w.name() + " has no control " + a.target);
    return false;
  }
  // A disabled or hidden control takes no action, like one a person cannot reach.
  if (c->disabled || c->hidden) {
    problem(a, "control " + a.target + " of window " + w.name() + " is not available");
    return false;
  }
  if (same(a.verb, "set")) {
    if (!c->value.set_text(a.value, c->picture)) {
      problem(a, "\"" + to_utf8(a.value) + "\" is not a valid value for " + a.target + " (" + c->picture + ")");
      return false;
    }
    out = {Event::kAccepted, c->id, KeyCode::kNone};
    return true;
  }
  // The typed value stays in the control even when the event comes from a later line.
  if (same(a.verb, "type")) {
    if (!c->value.set_text(a.value, c->picture))
      problem(a, "\"" + to_utf8(a.value) + "\" is not a valid value for " + a.target + " (" + c->picture + ")");
    return false;  // no event: the next action follows
  }
  if (same(a.verb, "tick") || same(a.verb, "untick")) {
    if (c->kind != ControlKind::kCheck) {
      problem(a, a.target + " is not a check box");
      return false;
    }
    c->value.set_number(same(a.verb, "tick") ? 1 : 0);
    out = {Event::kAccepted, c->id, KeyCode::kNone};
    return true;
  }
  if (same(a.verb, "press")) {
    out = {Event::kAccepted, c->id, KeyCode::kNone};
    return true;
  }
  if (same(a.verb, "pick")) {
    if (c->kind != ControlKind::kList) {
      problem(a, a.target + " is not a list");
      return false;
    }
    // "#N" picks row N through atoi, so "#abc" gives 0 and is rejected. "=TEXT" picks the first
    // row whose first cell, stripped, equals TEXT; this match is case-sensitive.
    int row = 0;
    if (!a.value.empty() && a.value[0] == '#') {
      row = std::atoi(a.value.c_str() + 1);
    } else if (!a.value.empty() && a.value[0] == '=') {
      std::string_view wanted = clip(strip_leading(std::string_view(a.value).substr(1)));
      for (size_t i = 0; i < c->rows.size() && row == 0; ++i)
        if (!c->rows[i].empty() && clip(strip_leading(c->rows[i][0].text)) == wanted) row = int(i) + 1;
    }
    if (row < 1 || row > int(c->rows.size())) {
      problem(a, "list " + a.target + " has no row " + to_utf8(a.value));
      return false;
    }
    c->selected = row;
    // The list scrolls so that the chosen row is shown.
    if (list_height_ > 0 && (row < c->first_visible || row >= c->first_visible + list_height_))
      c->first_visible = std::max(1, row - list_height_ + 1);
    out = {Event::kNewSelection, c->id, KeyCode::kNone};
    return true;
  }
  if (same(a.verb, "scroll")) {
    // max(1, size) allows "#1" on an empty list.
    int row = !a.value.empty() && a.value[0] == '#' ? std::atoi(a.value.c_str() + 1) : 0;
    if (c->kind != ControlKind::kList || row < 1 || row > std::max(1, int(c->rows.size()))) {
      problem(a, "cannot scroll " + a.target + " to " + to_utf8(a.value));
      return false;
    }
    c->first_visible = row;
    out = {Event::kScroll, c->id, KeyCode::kNone};
    return true;
  }
  if (same(a.verb, "key")) {
    auto key = key_from_name(a.value);
    bool alerted = false;
    // When the name is no key, alerted stays false, so *key below is read only when key holds a
    // value.
    if (key)
      for (KeyCode k : c->alert_keys) alerted = alerted || k == *key;
    if (!alerted) {
      problem(a, "control " + a.target + " does not react to the key " + to_utf8(a.value));
      return false;
    }
    out = {Event::kAlertKey, c->id, *key};
    return true;
  }
  problem(a, "unknown action " + a.verb);
  return false;
}

// Leaves a following non-answer action in place, so a dialog with no prepared answer does not
// swallow it.
std::optional<std::string> HeadlessBackend::take_answer() {
  std::lock_guard lock(mutex_);
  if (next_ < script_.size() && same(script_[next_].verb, "answer")) return script_[next_++].value;
  return std::nullopt;
}

// With no answer, or one naming a button the box does not offer, the default button is returned;
// the second case is recorded as a problem. The listener is copied under the lock and called after
// it is released.
int HeadlessBackend::message(const MessageBox& box) {
  int answer = box.default_button;
  if (auto value = take_answer()) {
    bool found = false;
    for (const auto& b : kButtons)
      if (same(*value, b.name) && (box.buttons & b.button)) answer = b.button, found = true;
    if (!found) {
      std::lock_guard lock(mutex_);
      problems_.push_back("the message \"" + to_utf8(box.text) + "\" has no button " + to_utf8(*value));
    }
  }
  ShownMessage shown{box.text, box.caption, answer};
  std::function<void(const ShownMessage&)> listener;
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(shown);
    listener = on_message_;
  }
  if (listener) listener(shown);
  return answer;
}

std::optional<std::string> HeadlessBackend::choose_folder(std::string_view, std::string_view) { return take_answer(); }

std::optional<std::string> HeadlessBackend::choose_file(std::string_view, std::string_view) { return take_answer(); }

int HeadlessBackend::visible_rows(const Window&, int) { return list_height_; }

// "#N" within range returns N. Any other value, including an out-of-range "#5" with 3 entries, is
// matched case-insensitively against the entries' texts. No answer means dismissed (0).
int HeadlessBackend::popup(const std::vector<std::string>& entries) {
  auto value = take_answer();
  if (!value) return 0;
  if (!value->empty() && (*value)[0] == '#') {
    int n = std::atoi(value->c_str() + 1);
    if (n >= 1 && n <= int(entries.size())) return n;
  }
  for (size_t i = 0; i < entries.size(); ++i)
    if (same(*value, entries[i])) return int(i) + 1;
  std::lock_guard lock(mutex_);
  problems_.push_back("the pop-up menu has no entry " + to_utf8(*value));
  return 0;
}

// Null when a different back-end has since been installed.
HeadlessBackend* headless() {
  auto& h = current();
  return h && &backend() == h.get() ? h.get() : nullptr;
}

// current() is set first, so headless() recognises the back-end as soon as set_backend installs
// it.
HeadlessBackend& install_headless() {
  auto h = std::make_shared<HeadlessBackend>();
  current() = h;
  set_backend(h);
  return *h;
}

}  // namespace host
