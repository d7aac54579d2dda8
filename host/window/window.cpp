/*
 * Runs windows described as data on top of the installed back-end. open() pushes the window on a
 * global stack and tells the back-end. accept() first yields kOpenWindow, then posted events in
 * order, then the back-end's events, and returns false after a kCloseWindow. Property setters
 * change the spec and, while the window is open, ask the back-end to show it again. Binding reads
 * and writes a caller's variable through a type tag. backend() installs the headless back-end on
 * first use when none is set.
 */
#include "host/window/window.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <mutex>

#include "host/base/picture.h"
#include "host/base/typed_date.h"
#include "host/window/headless.h"

namespace host {
namespace {

struct KeyNameEntry {
  KeyCode code;
  std::string_view name;
};
// Used both ways: key_name returns the first name for a code, and key_from_name matches names
// case-insensitively.
constexpr std::array<KeyNameEntry, 17> kKeyNames = {{
    {KeyCode::kNone, "None"},
    {KeyCode::kEnter, "Enter"},
    {KeyCode::kEscape, "Esc"},
    {KeyCode::kTab, "Tab"},
    {KeyCode::kShiftTab, "ShiftTab"},
    {KeyCode::kUp, "Up"},
    {KeyCode::kDown, "Down"},
    {KeyCode::kLeft, "Left"},
    {KeyCode::kRight, "Right"},
    {KeyCode::kInsert, "Insert"},
    {KeyCode::kDelete, "Delete"},
    {KeyCode::kSpace, "Space"},
    {KeyCode::kF3, "F3"},
    {KeyCode::kF5, "F5"},
    {KeyCode::kCtrlF5, "CtrlF5"},
    {KeyCode::kMouseRight, "MouseRight"},
    {KeyCode::kMouseLeft2, "MouseLeft2"},
}};

// The open windows in opening order; top() is the last.
std::vector<Window*>& window_stack() {
  static std::vector<Window*> windows;
  return windows;
}

std::shared_ptr<WindowBackend>& installed_backend() {
  static std::shared_ptr<WindowBackend> b;
  return b;
}

std::mutex& backend_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string_view key_name(KeyCode k) {
  for (const auto& e : kKeyNames)
    if (e.code == k) return e.name;
  return "None";
}

std::optional<KeyCode> key_from_name(std::string_view name) {
  for (const auto& e : kKeyNames)
    if (name.size() == e.name.size() && strncasecmp(name.data(), e.name.data(), name.size()) == 0) return e.code;
  return std::nullopt;
}

// Text and unbound values read as 0.
int64_t Binding::number() const {
  switch (type_) {
    case Type::kI32:
      return *static_cast<int32_t*>(ptr_);
    case Type::kU8:
      return *static_cast<uint8_t*>(ptr_);
    case Type::kU16:
      return *static_cast<uint16_t*>(ptr_);
    case Type::kI16:
      return *static_cast<int16_t*>(ptr_);
    default:
      return 0;
  }
}

// Narrows by static_cast, so 300 stored into a uint8_t becomes 44. Fixed text and unbound values
// are ignored.
void Binding::set_number(int64_t v) const {
  switch (type_) {
    case Type::kI32:
      *static_cast<int32_t*>(ptr_) = static_cast<int32_t>(v);
      break;
    case Type::kU8:
      *static_cast<uint8_t*>(ptr_) = static_cast<uint8_t>(v);
      break;
    case Type::kU16:
      *static_cast<uint16_t*>(ptr_) = static_cast<uint16_t>(v);
      break;
    case Type::kI16:
      *static_cast<int16_t*>(ptr_) = static_cast<int16_t>(v);
      break;
    case Type::kString:
      *static_cast<std::string*>(ptr_) = std::to_string(v);
      break;
    default:
      break;
  }
}

// Fixed text is read as size_ bytes, not up to a NUL. Numbers use the picture when there is one,
// else plain decimal, with leading blanks stripped.
std::string Binding::text(std::string_view picture) const {
  if (type_ == Type::kString) return std::string(clip(*static_cast<std::string*>(ptr_)));
  if (type_ == Type::kFixed) return std::string(clip(std::string_view(static_cast<char*>(ptr_), size_)));
  if (type_ == Type::kNone) return "";
  std::string shown = picture.empty() ? std::to_string(number()) : FORMAT(number(), picture);
  return std::string(strip_leading(shown));
}

// A std::string is cut to the picture's width only for a string picture. A number is parsed first
// and stored only on success, so bad text leaves the variable unchanged. Date pictures of style 6
// use read_typed_date, and an empty picture falls back to "@n-20".
bool Binding::set_text(std::string_view text, std::string_view picture) const {
  if (type_ == Type::kString) {
    Picture p = Picture::parse(picture);
    *static_cast<std::string*>(ptr_) =
        p.kind == Picture::Kind::kString ? std::string(text.substr(0, p.width)) : std::string(text);
    return true;
  }
  if (type_ == Type::kFixed) {
    std::string padded = pad(text, size_);
    std::copy(padded.begin(), padded.end(), static_cast<char*>(ptr_));
    return true;
  }
  if (type_ == Type::kNone) return false;
  // A date field reads what a person types as the command line does (two-digit years,
  // the ISO form); other pictures read their own form back.
  Picture p = Picture::parse(picture);
  std::optional<int64_t> v;
  if (p.kind == Picture::Kind::kDate && p.style == 6)
    v = read_typed_date(text);
  else
    v = picture.empty() ? DEFORMAT(text, "@n-20") : DEFORMAT(text, picture);
  if (!v) return false;
  set_number(*v);
  return true;
}

Window::Window(WindowSpec spec) : spec_(std::move(spec)) {}

// Closing here takes a destroyed window off the stack.
Window::~Window() {
  if (open_) close();
}

// Resets per-opening state, so a reopened window again starts with kOpenWindow and no stale posted
// events.
void Window::open() {
  if (open_) return;
  open_ = true;
  opened_event_ = false;
  closing_ = false;
  posted_.clear();
  window_stack().push_back(this);
  backend().opened(*this);
}

void Window::close() {
  if (!open_) return;
  // The back-end is told before open_ is cleared, so it still sees an open window.
  backend().closed(*this);
  open_ = false;
  auto& windows = window_stack();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

// keycode_ is reset on every call, so only back-end events carry a key. Example: after
// post(kCloseWindow), the next call returns true with kCloseWindow, and every later call returns
// false.
bool Window::accept() {
  if (!open_) return false;
  keycode_ = KeyCode::kNone;
  if (!opened_event_) {
    opened_event_ = true;
    event_ = Event::kOpenWindow;
    field_ = 0;
    return true;
  }
  if (closing_) return false;
  if (!posted_.empty()) {
    Posted p = posted_.front();
    posted_.erase(posted_.begin());
    event_ = p.event;
    field_ = p.control;
  } else {
    UserEvent e = backend().wait(*this);
    event_ = e.event;
    field_ = e.control;
    keycode_ = e.key;
  }
  if (event_ == Event::kCloseWindow) closing_ = true;
  return true;
}

void Window::post(Event e, int control) { posted_.push_back({e, control}); }

// An unknown id fails the assert. Without asserts, a freshly reset dummy is returned, so writes to
// it change nothing shown.
Control& Window::control(int id) {
  for (Control& c : spec_.controls)
    if (c.id == id) return c;
  assert(!"the window has no control with this id");
  static Control none;
  none = Control{};
  return none;
}

Control* Window::find(std::string_view name) {
  for (Control& c : spec_.controls)
    if (c.name.size() == name.size() && strncasecmp(c.name.data(), name.data(), name.size()) == 0) return &c;
  return nullptr;
}

void Window::set_title(std::string title) {
  spec_.title = std::move(title);
  if (open_) backend().changed(*this, 0);
}

void Window::set_text(int id, std::string text) {
  control(id).text = std::move(text);
  if (open_) backend().changed(*this, id);
}

void Window::enable(int id, bool on) {
  control(id).disabled = !on;
  if (open_) backend().changed(*this, id);
}

void Window::hide(int id, bool on) {
  control(id).hidden = on;
  if (open_) backend().changed(*this, id);
}

// Keeps the list's row indices in range: with 10 rows, selected 12 becomes 10; with no rows,
// selected becomes 0 and first_visible 1.
void Window::set_rows(int id, std::vector<ListRow> rows) {
  Control& c = control(id);
  c.rows = std::move(rows);
  if (c.selected > int(c.rows.size())) c.selected = int(c.rows.size());
  if (c.first_visible > int(c.rows.size())) c.first_visible = std::max<int>(1, int(c.rows.size()));
  if (open_) backend().changed(*this, id);
}

void Window::select_row(int id, int row) {
  control(id).selected = row;
  if (open_) backend().changed(*this, id);
}

void Window::set_format(int id, std::string format) {
  control(id).format = std::move(format);
  if (open_) backend().changed(*this, id);
}

int Window::visible_rows(int id) { return backend().visible_rows(*this, id); }

void Window::display(int id) {
  if (open_) backend().changed(*this, id);
}

void Window::set_place(const WindowPlace& place) {
  spec_.place = place;
  if (open_) backend().changed(*this, 0);
}

// The back-end's live place wins over the one stored in the spec.
std::optional<WindowPlace> Window::place() const {
  if (open_)
    if (auto shown = backend().place_on_screen(*this)) return shown;
  return spec_.place;
}

void Window::raise() {
  if (open_) backend().raise(*this);
}

// Names are compared case-sensitively; the first visible button that matches wins.
int Window::closing_button() const {
  for (const Control& c : spec_.controls)
    if (c.kind == ControlKind::kButton && !c.hidden &&
        (c.name == "CLOSE" || c.name == "CANCELBUTTON" || c.name == "CANCEL"))
      return c.id;
  return 0;
}

// A hidden closing button gives closing_button() 0, so the window may close.
bool Window::may_close() const {
  int button = closing_button();
  if (button == 0) return true;
  for (const Control& c : spec_.controls)
    if (c.id == button) return !c.disabled;
  return true;
}

const std::vector<Window*>& Window::open_windows() { return window_stack(); }

Window* Window::top() {
  auto& windows = window_stack();
  return windows.empty() ? nullptr : windows.back();
}

// Every window is checked before any is asked, so a refusal asks none. The asking runs over a copy
// of the stack, newest window first.
bool close_all_windows() {
  std::vector<Window*> windows = Window::open_windows();
  for (Window* w : windows)
    if (!w->may_close()) return false;
  for (auto w = windows.rbegin(); w != windows.rend(); ++w) backend().ask_to_close(**w);
  return true;
}

// The lock is released before install_headless(), because set_backend() takes the same mutex.
WindowBackend& backend() {
  {
    std::lock_guard lock(backend_mutex());
    if (auto& b = installed_backend()) return *b;
  }
  return install_headless();
}

void set_backend(std::shared_ptr<WindowBackend> b) {
  std::lock_guard lock(backend_mutex());
  installed_backend() = std::move(b);
}

int MESSAGE(std::string_view text, std::string_view caption, std::string_view icon, int buttons, int default_button) {
  MessageBox box{std::string(text), std::string(caption), std::string(icon), buttons, default_button};
  return backend().message(box);
}

std::optional<std::string> folder_dialog(std::string_view title, std::string_view start) {
  return backend().choose_folder(title, start);
}

std::optional<std::string> file_dialog(std::string_view title, std::string_view pattern) {
  return backend().choose_file(title, pattern);
}

// Keeps empty entries: "A||B" gives three entries, the middle one empty, and an empty string gives
// one empty entry.
int POPUP(std::string_view entries) {
  std::vector<std::string> items;
  while (true) {
    size_t bar = entries.find('|');
    items.emplace_back(entries.substr(0, bar));
    if (bar == std::string_view::npos) break;
    entries.remove_prefix(bar + 1);
  }
  return backend().popup(items);
}

}  // namespace host
