// The window runtime: windows described as data, and the event loop the procedures run.
//
//   Window w(spec);
//   w.open();
//   while (w.accept()) {
//     switch (w.event()) { case Event::kAccepted: if (w.field() == OKBUTTON) ...; }
//   }
//   w.close();
//
// A back-end (headless for tests and the command line, desktop for people) shows the
// described controls and delivers the user's events; accept() blocks until the next one.
// The procedures never see which back-end runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/text.h"

namespace host {

enum class ControlKind { kPrompt, kEntry, kCheck, kSpin, kButton, kList, kProgress, kGroup, kImage, kPanel };

// kScroll: the rows a list shows changed (its first visible row moved).
enum class Event { kNone, kOpenWindow, kAccepted, kNewSelection, kTimer, kAlertKey, kCloseWindow, kGainFocus, kScroll };

enum class KeyCode {
  kNone,
  kEnter,
  kEscape,
  kTab,
  kShiftTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kInsert,
  kDelete,
  kSpace,
  kF3,
  kF5,
  kCtrlF5,
  kMouseRight,
  kMouseLeft2
};
std::string_view key_name(KeyCode k);
std::optional<KeyCode> key_from_name(std::string_view name);

// A variable shown and edited by a control, read and written through the control's
// picture.
class Binding {
 public:
  Binding() = default;
  Binding(int32_t& v) : type_(Type::kI32), ptr_(&v) {}         // NOLINT
  Binding(uint8_t& v) : type_(Type::kU8), ptr_(&v) {}          // NOLINT
  Binding(uint16_t& v) : type_(Type::kU16), ptr_(&v) {}        // NOLINT
  Binding(int16_t& v) : type_(Type::kI16), ptr_(&v) {}         // NOLINT
  Binding(std::string& v) : type_(Type::kString), ptr_(&v) {}  // NOLINT
  template <size_t N>
  Binding(Text<N>& t) : type_(Type::kFixed), ptr_(t.bytes), size_(N) {}  // NOLINT

  bool bound() const { return type_ != Type::kNone; }
  bool is_text() const { return type_ == Type::kString || type_ == Type::kFixed; }
  int64_t number() const;
  void set_number(int64_t v) const;
  // The value as the control shows it through `picture`.
  std::string text(std::string_view picture) const;
  // Reads a typed text through `picture`; false (nothing changed) when it does not match.
  // A date field ("@d6") reads dates as host/base/typed_date.h says.
  bool set_text(std::string_view text, std::string_view picture) const;

 private:
  enum class Type { kNone, kI32, kU8, kU16, kI16, kString, kFixed };
  Type type_ = Type::kNone;
  void* ptr_ = nullptr;
  size_t size_ = 0;
};

struct ListCell {
  std::string text;
  int icon = 0;                                                  // index into the list's icon list; 0 = none
  int32_t fg = -1, bg = -1, selected_fg = -1, selected_bg = -1;  // -1 = default colour
};
using ListRow = std::vector<ListCell>;

struct Control {
  int id = 0;
  std::string name;  // the control's name in scripts: "OKBUTTON"
  ControlKind kind = ControlKind::kPrompt;
  std::string text;     // caption (host text)
  std::string picture;  // entries and spin boxes
  std::string icon;
  std::string tip;
  Binding value;
  int parent = 0;  // the group holding it, 0 for the window
  bool hidden = false;
  bool disabled = false;
  int range_low = 0, range_high = 100;  // progress bars and spin boxes
  // Lists.
  std::string format;              // column format string
  int clicked_column = 0;          // a list's column under the mouse at its last click (1..), 0 = not known
  std::vector<std::string> icons;  // icon list, entry 1 first
  std::vector<ListRow> rows;
  int selected = 0;       // 1-based selected row, 0 = none
  int first_visible = 1;  // 1-based row shown at the top of the list
  std::vector<KeyCode> alert_keys;
  // An entry shown over a cell of a list (in-cell editing): the list, and the 1-based
  // column of the selected row; 0 = an entry in its own place.
  int over_list = 0;
  int over_column = 0;
  // Layout only: a button drawn beside this control (a folder or lookup button that comes
  // later in the window's order); 0 = where its order puts it.
  int beside = 0;
};

// Where a window is on a screen, in pixels. The client area is what the window draws
// (its controls); the frame the window manager draws around it (title bar, borders) lies
// outside it, so the frame's corner is above and left of the client area's.
struct WindowPlace {
  struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  int width = 0, height = 0;    // the client area's size
  std::optional<Point> client;  // the client area's top-left corner, when known
  std::optional<Point> frame;   // the frame's top-left corner, when known
  bool operator==(const WindowPlace&) const = default;
};

struct WindowSpec {
  std::string name;  // the procedure's name, used for INI positions
  std::string title;
  std::string icon;
  std::vector<Control> controls;
  int timer = 0;  // hundredths of a second between timer events; 0 = none
  // The size the window was designed at (dialog units). The back-ends size a window by
  // its contents, or by the place it was left at.
  int width = 400, height = 300;
  // Where the window is to be, or was left (INIRestoreWindow, the desktop back-end);
  // nothing when it was never kept and no screen shows it.
  std::optional<WindowPlace> place;
};

class Window {
 public:
  explicit Window(WindowSpec spec);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void open();
  void close();
  bool is_open() const { return open_; }
  // Waits for the next event; false once the window has been closed.
  bool accept();

  Event event() const { return event_; }
  int field() const { return field_; }
  KeyCode keycode() const { return keycode_; }
  // Queues an event for this window (posting kCloseWindow closes it).
  void post(Event e, int control = 0);

  const WindowSpec& spec() const { return spec_; }
  const std::string& name() const { return spec_.name; }
  std::vector<Control>& controls() { return spec_.controls; }
  Control& control(int id);
  Control* find(std::string_view name);

  // Properties; each change is shown at once.
  void set_title(std::string title);
  void set_text(int id, std::string text);
  void enable(int id, bool on = true);
  void hide(int id, bool on = true);
  void set_rows(int id, std::vector<ListRow> rows);
  void select_row(int id, int row);
  void set_format(int id, std::string format);
  // How many rows of the list the back-end shows at once (0: every row).
  int visible_rows(int id);
  int timer() const { return spec_.timer; }
  // Shows the bound values again (one control, or all with 0).
  void display(int id = 0);

  // Where the window is to be (INIRestoreWindow); the back-end shows it there, kept on
  // the screen.
  void set_place(const WindowPlace& place);
  // Where the window is now: on the screen when a back-end shows it, else where it was
  // put; nothing when neither is known (INISaveWindow then keeps nothing).
  std::optional<WindowPlace> place() const;
  // Brings the window to the front (a second request for a window already open).
  void raise();
  // The button that closes the window as its close box would: "Fermer" or "Annuler" (a
  // button named CLOSE, CANCELBUTTON or CANCEL); 0 when it has none.
  int closing_button() const;
  // False when the window refuses to close: its Annuler is disabled (a run that cannot
  // be cancelled).
  bool may_close() const;

  // The open windows, in the order they were opened (a window a procedure opens from
  // another window comes after it).
  static const std::vector<Window*>& open_windows();

  // The innermost open window (the host's target window).
  static Window* top();

 private:
  WindowSpec spec_;
  bool open_ = false;
  bool opened_event_ = false;
  bool closing_ = false;
  Event event_ = Event::kNone;
  int field_ = 0;
  KeyCode keycode_ = KeyCode::kNone;
  struct Posted {
    Event event;
    int control;
  };
  std::vector<Posted> posted_;
};

// What the user did, as the back-end reports it.
struct UserEvent {
  Event event = Event::kNone;
  int control = 0;
  KeyCode key = KeyCode::kNone;
};

enum MessageButton : int {
  kButtonOk = 1,
  kButtonYes = 2,
  kButtonNo = 4,
  kButtonAbort = 8,
  kButtonRetry = 16,
  kButtonIgnore = 32,
  kButtonCancel = 64
};

struct MessageBox {
  std::string text;  // host text; "|" separates lines
  std::string caption;
  std::string icon;
  int buttons = kButtonOk;
  int default_button = kButtonOk;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void opened(Window& w) = 0;
  virtual void closed(Window& w) = 0;
  // A control (or, with 0, the whole window) changed and is to be shown again.
  virtual void changed(Window& w, int control) = 0;
  // Blocks until the user (or the timer) does something in this window. May change bound
  // values (a typed entry, a tick) before returning the event.
  virtual UserEvent wait(Window& w) = 0;
  virtual int message(const MessageBox& box) = 0;
  virtual std::optional<std::string> choose_folder(std::string_view title, std::string_view start) = 0;
  virtual std::optional<std::string> choose_file(std::string_view title, std::string_view pattern) = 0;
  // How many rows of a list are shown at once; 0 when every row is.
  virtual int visible_rows(const Window& w, int control) = 0;
  // A pop-up menu at the pointer; the 1-based entry chosen, 0 when dismissed.
  virtual int popup(const std::vector<std::string>& entries) = 0;
  // Where the window is on the screen; nothing when no screen shows it.
  virtual std::optional<WindowPlace> place_on_screen(const Window&) { return std::nullopt; }
  // Brings the window to the front.
  virtual void raise(Window&) {}
  // Closes the window as its close box would (the window's procedure gets CloseWindow).
  virtual void ask_to_close(Window& w) { w.post(Event::kCloseWindow); }
};

// The back-end every window uses; the headless one unless another was installed.
WindowBackend& backend();
void set_backend(std::shared_ptr<WindowBackend> b);

// Asks every open window to close as its close box would, the last opened first; false,
// with nothing asked, when one of them refuses (Window::may_close).
bool close_all_windows();

// The host's message box; returns the button pressed.
int MESSAGE(std::string_view text, std::string_view caption = "", std::string_view icon = "", int buttons = kButtonOk,
            int default_button = kButtonOk);
// The folder and file dialogs; the chosen path, or nothing when cancelled.
std::optional<std::string> folder_dialog(std::string_view title, std::string_view start);
std::optional<std::string> file_dialog(std::string_view title, std::string_view pattern);
// A pop-up menu; entries are separated by "|". Returns the 1-based entry chosen, 0 when
// the menu was dismissed.
int POPUP(std::string_view entries);

}  // namespace host
