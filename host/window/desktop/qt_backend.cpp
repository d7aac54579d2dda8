#include "host/window/desktop/qt_backend.h"

#include <QtSvg>
#include <QtWidgets>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "host/base/cp1252.h"
#include "host/base/typed_date.h"
#include "host/window/desktop/screen_place.h"
#include "host/window/window.h"

namespace host {
namespace {

QString qt(std::string_view cp1252) { return QString::fromStdString(to_utf8(cp1252)); }
std::string host_text(const QString& s) { return from_utf8_lossy(s.toStdString()); }

// The icons of the windows: our own drawings (SVG, in the library's resources), found
// by the icon's name without its "~" prefix, case and extension ("~M_ok.ico" is m_ok).
QIcon draw_icon(std::string name) {
  if (name.empty()) return QIcon();  // a control without an icon: nothing to look up
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (!name.empty() && name[0] == '~') name.erase(0, 1);
  name = name.substr(0, name.find('.'));
  struct Alias {
    const char* prefix;
    const char* icon;
  };
  // Names that share a drawing.
  static const Alias aliases[] = {{"hardwa", "gears"}, {"hardware", "gears"}, {"gears", "gears"}};
  for (const Alias& a : aliases)
    if (name.rfind(a.prefix, 0) == 0) name = a.icon;
  static std::map<std::string, QIcon> drawn;
  auto known = drawn.find(name);
  if (known != drawn.end()) return known->second;
  QIcon icon;
  QSvgRenderer svg(QString(":/icons/%1.svg").arg(QString::fromStdString(name)));
  if (svg.isValid()) {
    for (int size : {16, 24, 32, 48}) {
      QPixmap pix(size, size);
      pix.fill(Qt::transparent);
      QPainter p(&pix);
      svg.render(&p);
      icon.addPixmap(pix);
    }
  }
  return drawn[name] = icon;
}

// A column of a list format: "49L(2)|M*J~Magasin~@n3@" gives width 49 and header Magasin.
struct Column {
  int width = 80;
  QString header;
};
std::vector<Column> columns_of(const std::string& format) {
  std::vector<Column> out;
  size_t i = 0;
  while (i < format.size()) {
    size_t digits = i;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
    if (digits == i) break;
    Column c;
    c.width = std::stoi(format.substr(i, digits - i));
    size_t open = format.find('~', digits);
    size_t close = open == std::string::npos ? open : format.find('~', open + 1);
    if (close == std::string::npos) break;
    c.header = qt(format.substr(open + 1, close - open - 1));
    i = close + 1;
    if (i < format.size() && format[i] == '@') {
      size_t end = format.find('@', i + 1);
      i = end == std::string::npos ? format.size() : end + 1;
    }
    out.push_back(c);
  }
  return out;
}
// The format with new column widths (in dialog units).
std::string with_widths(const std::string& format, const std::vector<int>& widths) {
  std::string out;
  size_t i = 0, column = 0;
  while (i < format.size()) {
    size_t digits = i;
    while (digits < format.size() && std::isdigit(static_cast<unsigned char>(format[digits]))) ++digits;
    if (digits == i || column >= widths.size()) return out + format.substr(i);
    out += std::to_string(widths[column++]);
    size_t open = format.find('~', digits);
    size_t close = open == std::string::npos ? open : format.find('~', open + 1);
    if (close == std::string::npos) return out + format.substr(digits);
    size_t end = close + 1;
    if (end < format.size() && format[end] == '@') {
      size_t at = format.find('@', end + 1);
      end = at == std::string::npos ? format.size() : at + 1;
    }
    out += format.substr(digits, end - digits);
    i = end;
  }
  return out;
}
constexpr double kPixelsPerUnit = 1.6;

std::optional<KeyCode> key_code(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return KeyCode::kEnter;
    case Qt::Key_Escape:
      return KeyCode::kEscape;
    case Qt::Key_Tab:
      return KeyCode::kTab;
    case Qt::Key_Backtab:
      return KeyCode::kShiftTab;
    case Qt::Key_Up:
      return KeyCode::kUp;
    case Qt::Key_Down:
      return KeyCode::kDown;
    case Qt::Key_Left:
      return KeyCode::kLeft;
    case Qt::Key_Right:
      return KeyCode::kRight;
    case Qt::Key_Insert:
      return KeyCode::kInsert;
    case Qt::Key_Delete:
      return KeyCode::kDelete;
    case Qt::Key_Space:
      return KeyCode::kSpace;
    case Qt::Key_F3:
      return KeyCode::kF3;
    case Qt::Key_F5:
      return (e->modifiers() & Qt::ControlModifier) ? KeyCode::kCtrlF5 : KeyCode::kF5;
    default:
      return std::nullopt;
  }
}

class QtBackend;

// A window's dialog: Escape (which a dialog takes as "reject") goes to the window's
// procedure as its "Fermer" or "Annuler" would, never hiding the window behind its back.
class HostDialog : public QDialog {
 public:
  HostDialog(QWidget* parent, std::function<void()> on_escape) : QDialog(parent), on_escape_(std::move(on_escape)) {}
  void reject() override { on_escape_(); }

 private:
  std::function<void()> on_escape_;
};

// One window on the screen: its dialog, its widgets and the events not yet delivered.
struct Shown {
  Window* window = nullptr;
  QDialog* dialog = nullptr;
  std::map<int, QWidget*> widgets;
  std::deque<UserEvent> events;
  bool refreshing = false;         // widgets being filled from the controls: their signals are not the user's
  std::vector<QObject*> watchers;  // deleted with the window, which takes them off its widgets
  std::optional<WindowPlace> put;  // the place the window was last put at (INIRestoreWindow)
  bool shown = false;              // on the screen since the procedure first waited on it
};

// Forwards key presses and the focus of the windows to the back-end.
class Watcher : public QObject {
 public:
  Watcher(QtBackend* backend, Shown* shown, int control)
      : QObject(nullptr), backend_(backend), shown_(shown), control_(control) {}
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  QtBackend* backend_;
  Shown* shown_;
  int control_;
};

class QtBackend : public WindowBackend {
 public:
  void push(Shown& s, UserEvent e) {
    if (s.refreshing) return;
    s.events.push_back(e);
  }
  Shown* find(Window& w) {
    auto it = shown_.find(&w);
    return it == shown_.end() ? nullptr : it->second.get();
  }

  void opened(Window& w) override {
    auto s = std::make_unique<Shown>();
    s->window = &w;
    // Over the window it was opened from, else over the active one (the desk).
    QWidget* parent = QApplication::activeWindow();
    const std::vector<Window*>& open = Window::open_windows();
    if (open.size() >= 2)
      if (Shown* below = find(*open[open.size() - 2])) parent = below->dialog;
    Shown* shown = s.get();
    s->dialog = new HostDialog(parent, [this, shown] { escape(*shown); });
    s->dialog->setObjectName(QString::fromStdString(w.name()));
    s->dialog->setWindowIcon(draw_icon(w.spec().icon));
    s->dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    DialogLayout(*this, *s).lay_out();
    auto* watcher = new Watcher(this, s.get(), 0);
    s->watchers.push_back(watcher);
    s->dialog->installEventFilter(watcher);
    Shown* raw = s.get();
    shown_[&w] = std::move(s);
    // Its first size is what its layout needs, on the screen; a size and place kept in
    // the INI file come with INIRestoreWindow, before the window is shown.
    raw->dialog->adjustSize();
    raw->dialog->resize(std::max(raw->dialog->width(), 360), raw->dialog->height());
    keep_size_on_screen(*raw->dialog);
    refresh(*raw, 0);
  }

  void closed(Window& w) override {
    auto it = shown_.find(&w);
    if (it == shown_.end()) return;
    for (QObject* watcher : it->second->watchers) delete watcher;
    it->second->dialog->hide();
    it->second->dialog->deleteLater();
    shown_.erase(it);
    QCoreApplication::processEvents();
  }

  void changed(Window& w, int control) override {
    if (Shown* s = find(w)) refresh(*s, control);
  }

  UserEvent wait(Window& w) override {
    Shown* s = find(w);
    if (!s) return {Event::kCloseWindow, 0, KeyCode::kNone};
    show_windows();
    if (w.timer() > 0) {
      // Timer events come back to back; the screen gets its turn every 20 ms.
      auto now = std::chrono::steady_clock::now();
      if (now - last_yield_ >= std::chrono::milliseconds(20)) {
        QCoreApplication::processEvents();
        last_yield_ = now;
      }
      if (!s->events.empty()) return pop(*s);
      return {Event::kTimer, 0, KeyCode::kNone};
    }
    while (s->events.empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return pop(*s);
  }

  int message(const MessageBox& box) override {
    // A message from another thread (the log viewer started after a run with errors) is
    // shown by the interface thread when it gets to it; the other thread does not wait.
    if (QThread::currentThread() != qApp->thread()) {
      QMetaObject::invokeMethod(
          qApp,
          [box] {
            auto* m = new QMessageBox(QMessageBox::Warning, qt(box.caption), qt(box.text).replace('|', '\n'),
                                      QMessageBox::Ok, QApplication::activeWindow());
            m->setObjectName("thread_message");
            m->setAttribute(Qt::WA_DeleteOnClose);
            m->show();
          },
          Qt::QueuedConnection);
      return box.default_button;
    }
    show_windows();
    QMessageBox m(front_window());
    m.setWindowTitle(qt(box.caption));
    QString text = qt(box.text);
    text.replace('|', '\n');
    m.setText(text);
    static const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
        {kButtonOk, QMessageBox::Ok},        {kButtonYes, QMessageBox::Yes},     {kButtonNo, QMessageBox::No},
        {kButtonAbort, QMessageBox::Abort},  {kButtonRetry, QMessageBox::Retry}, {kButtonIgnore, QMessageBox::Ignore},
        {kButtonCancel, QMessageBox::Cancel}};
    QMessageBox::StandardButtons shown;
    for (auto [ours, theirs] : kButtons)
      if (box.buttons & ours) shown |= theirs;
    m.setStandardButtons(shown);
    for (auto [ours, theirs] : kButtons)
      if (box.default_button == ours) m.setDefaultButton(theirs);
    if (box.icon == "EXCLAMATION")
      m.setIcon(QMessageBox::Warning);
    else if (box.icon == "QUESTION")
      m.setIcon(QMessageBox::Question);
    int pressed = m.exec();
    for (auto [ours, theirs] : kButtons)
      if (pressed == theirs) return ours;
    return box.default_button;
  }

  std::optional<std::string> choose_folder(std::string_view title, std::string_view start) override {
    show_windows();
    QString dir = QFileDialog::getExistingDirectory(front_window(), qt(title), qt(start));
    if (dir.isEmpty()) return std::nullopt;
    return host_text(dir);
  }

  std::optional<std::string> choose_file(std::string_view title, std::string_view) override {
    show_windows();
    QString file = QFileDialog::getOpenFileName(front_window(), qt(title), QString(), "*");
    if (file.isEmpty()) return std::nullopt;
    return host_text(file);
  }

  int popup(const std::vector<std::string>& entries) override {
    show_windows();
    QMenu menu;
    std::vector<QAction*> actions;
    for (const std::string& e : entries) actions.push_back(menu.addAction(qt(e)));
    QAction* chosen = menu.exec(QCursor::pos());
    for (size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == chosen) return int(i) + 1;
    return 0;
  }

  int visible_rows(const Window& w, int control) override {
    Shown* s = find(const_cast<Window&>(w));
    if (!s) return 20;
    show_windows();  // the rows shown depend on the window's size, known once it is placed
    auto* list = qobject_cast<QTreeWidget*>(s->widgets[control]);
    if (!list) return 20;
    // The rows the viewport really shows, the last one even when cut.
    int row = list->topLevelItemCount() > 0 ? list->visualItemRect(list->topLevelItem(0)).height() : 0;
    if (row <= 0) row = std::max(list->fontMetrics().height() + 2, 12);
    return std::max(1, (list->viewport()->height() + row - 1) / row);
  }

  std::optional<WindowPlace> place_on_screen(const Window& w) override {
    Shown* s = find(const_cast<Window&>(w));
    if (!s || !s->dialog->isVisible()) return std::nullopt;
    return place_of(*s->dialog);
  }

  void raise(Window& w) override {
    Shown* s = find(w);
    if (!s) return;
    show_windows();
    if (s->dialog->isMinimized()) s->dialog->showNormal();
    s->dialog->raise();
    s->dialog->activateWindow();
  }

  void ask_to_close(Window& w) override {
    if (Shown* s = find(w))
      push(*s, {Event::kCloseWindow, 0, KeyCode::kNone});
    else
      w.post(Event::kCloseWindow);
  }

  // A key on a control that asked for it, or the window's focus.
  bool watched(Shown& s, int control, QEvent* event) {
    Window& w = *s.window;
    if (event->type() == QEvent::KeyPress && control != 0) {
      auto key = key_code(static_cast<QKeyEvent*>(event));
      if (!key) return false;
      for (KeyCode k : w.control(control).alert_keys)
        if (k == *key) {
          take_entry(s, control, false);
          push(s, {Event::kAlertKey, control, *key});
          return true;
        }
      return false;
    }
    if (control == 0 && event->type() == QEvent::Close) {
      // A window whose Annuler is disabled (a run that cannot be cancelled) stays.
      if (w.may_close()) push(s, {Event::kCloseWindow, 0, KeyCode::kNone});
      event->ignore();
      return true;
    }
    if (control != 0 && w.control(control).kind == ControlKind::kList) {
      auto* list = qobject_cast<QTreeWidget*>(s.widgets[control]);
      // A resized list shows other rows: the window fills in their states.
      if (event->type() == QEvent::Resize) push(s, {Event::kScroll, control, KeyCode::kNone});
      // The column under the mouse, known before the click selects the row.
      if (event->type() == QEvent::MouseButtonPress && list) {
        int column = list->header()->logicalIndexAt(static_cast<QMouseEvent*>(event)->pos().x());
        w.control(control).clicked_column = column + 1;
      }
      return false;
    }
    if (control == 0 && event->type() == QEvent::WindowActivate && s.dialog->property("was_inactive").toBool()) {
      s.dialog->setProperty("was_inactive", false);
      push(s, {Event::kGainFocus, 0, KeyCode::kNone});
    }
    if (control == 0 && event->type() == QEvent::WindowDeactivate) s.dialog->setProperty("was_inactive", true);
    return false;
  }

  // Escape: the window's "Fermer" or "Annuler", when it has one it can press.
  void escape(Shown& s) {
    int button = s.window->closing_button();
    if (button == 0 || s.window->control(button).disabled) return;
    for (auto& [other, widget] : s.widgets)
      if (qobject_cast<QLineEdit*>(widget) && !take_entry(s, other, true)) return;
    push(s, {Event::kAccepted, button, KeyCode::kNone});
  }

 private:
  // The windows are shown the first time a procedure waits on one of them or asks the
  // person something: by then INIRestoreWindow has put them where they were left, and
  // they appear there at once.
  void show_windows() {
    for (auto& [window, s] : shown_)
      if (!s->shown) {
        s->shown = true;
        s->dialog->show();
      }
  }
  // The window in front: the last one opened, else the active one.
  QWidget* front_window() {
    Window* top = Window::top();
    if (Shown* s = top ? find(*top) : nullptr) return s->dialog;
    return QApplication::activeWindow();
  }

  UserEvent pop(Shown& s) {
    UserEvent e = s.events.front();
    s.events.pop_front();
    return e;
  }

  // The typed text of an entry into its variable; false (beep, old text back, focus kept)
  // when the picture refuses it.
  bool take_entry(Shown& s, int id, bool report) {
    auto* edit = qobject_cast<QLineEdit*>(s.widgets[id]);
    if (!edit || !edit->isModified()) return true;
    Control& c = s.window->control(id);
    edit->setModified(false);
    if (c.value.set_text(host_text(edit->text()), c.picture)) {
      edit->setToolTip(qt(c.tip));
      if (report) push(s, {Event::kAccepted, id, KeyCode::kNone});
      return true;
    }
    QApplication::beep();
    // Said as well as heard: the reason beside the entry, while the focus stays.
    QString why = refusal(c.picture, edit->text());
    s.refreshing = true;
    edit->setText(qt(c.value.text(c.picture)));
    s.refreshing = false;
    edit->setFocus();
    edit->setToolTip(why);
    QToolTip::showText(edit->mapToGlobal(QPoint(0, edit->height())), why, edit);
    return false;
  }

  // The characters a picture shows: "@d6" 10, "@n3" 3, "@s20" 20; 0 when it has no width.
  static int picture_width(const std::string& picture) {
    if (picture.rfind("@d", 0) == 0) return 10;
    if (picture.rfind("@t", 0) == 0) return 8;
    size_t digits = picture.find_first_of("0123456789");
    if (digits == std::string::npos) return 0;
    int n = std::atoi(picture.c_str() + digits);
    if (picture.rfind("@n0", 0) == 0 && picture.size() > 3) n = std::atoi(picture.c_str() + 3);
    return n;
  }
  // An entry or spin box that fits in a sentence (a date, a number, a short code).
  static bool short_field(const Control& c) {
    if (c.kind == ControlKind::kSpin) return true;
    if (c.kind != ControlKind::kEntry || c.over_list != 0) return false;
    int width = picture_width(c.picture);
    return width > 0 && width <= 12;
  }

  // Why an entry refused a text, in the words of its picture.
  static QString refusal(const std::string& picture, const QString& typed) {
    QString what = QString::fromUtf8("« %1 » n'est pas ").arg(typed);
    if (picture.rfind("@d", 0) == 0)
      return what + QString::fromUtf8("une date : ") + QString::fromUtf8(kTypedDateFormsFr) +
             QString::fromUtf8(" attendu");
    if (picture.rfind("@t", 0) == 0) return what + QString::fromUtf8("une heure : hh:mm:ss attendu");
    if (picture.rfind("@n", 0) == 0) return what + QString::fromUtf8("un nombre de ce champ");
    return what + QString::fromUtf8("accepté par ce champ");
  }

  // Adds the control's widget to `row` when given, else to its group or the window's
  // column `outer`; buttons outside any group go to the bottom row.
  void build(Shown& s, Control& c, QVBoxLayout* outer, QBoxLayout* row, std::map<int, QLayout*>& layouts,
             QHBoxLayout*& buttons) {
    QLayout* into = row ? row : c.parent && layouts.count(c.parent) ? layouts[c.parent] : outer;
    QWidget* widget = nullptr;
    switch (c.kind) {
      case ControlKind::kPrompt: {
        auto* label = new QLabel(qt(c.text));
        // A text beside a control (a count beside its tick) is read whole, on one line;
        // other texts may wrap when the window is made narrow.
        label->setWordWrap(c.beside == 0);
        widget = label;
        break;
      }
      case ControlKind::kGroup: {
        auto* group = new QGroupBox(qt(c.text));
        layouts[c.id] = new QVBoxLayout(group);
        widget = group;
        break;
      }
      case ControlKind::kPanel:
        return;  // frames only: the layout draws them
      case ControlKind::kImage: {
        auto* label = new QLabel;
        label->setPixmap(draw_icon(c.icon).pixmap(24, 24));
        widget = label;
        break;
      }
      case ControlKind::kEntry:
        widget = make_entry(s, c);
        break;
      case ControlKind::kSpin:
        widget = make_spin(s, c);
        break;
      case ControlKind::kCheck:
        widget = make_check(s, c);
        break;
      case ControlKind::kButton:
        if (c.text.empty() && c.icon.empty()) return;  // decoration buttons
        widget = make_button(s, c);
        if (!c.parent && !row) return add_to_button_row(s, c, widget, buttons);
        break;
      case ControlKind::kList:
        widget = make_list(s, c);
        break;
      case ControlKind::kProgress: {
        auto* bar = new QProgressBar;
        bar->setRange(c.range_low, c.range_high);
        widget = bar;
        break;
      }
    }
    into->addWidget(widget);
    finish(s, c, widget);
  }

  QWidget* make_entry(Shown& s, const Control& c) {
    auto* edit = new QLineEdit;
    connect_entry(s, edit, c.id);
    // As wide as its picture, when that is short; long texts take the row.
    if (int chars = picture_width(c.picture); chars > 0 && chars <= 40 && c.over_list == 0)
      edit->setFixedWidth(edit->fontMetrics().averageCharWidth() * (chars + 2) + 12);
    return edit;
  }

  QWidget* make_spin(Shown& s, const Control& c) {
    auto* spin = new QSpinBox;
    spin->setRange(c.range_low, c.range_high);
    spin->setFixedWidth(spin->fontMetrics().averageCharWidth() * 6 + 30);
    QObject::connect(spin, &QSpinBox::editingFinished, [this, &s, id = c.id, spin] {
      if (s.refreshing) return;
      s.window->control(id).value.set_number(spin->value());
      push(s, {Event::kAccepted, id, KeyCode::kNone});
    });
    return spin;
  }

  QWidget* make_check(Shown& s, const Control& c) {
    auto* box = new QCheckBox(qt(c.text));
    QObject::connect(box, &QCheckBox::clicked, [this, &s, id = c.id](bool on) {
      s.window->control(id).value.set_number(on ? 1 : 0);
      push(s, {Event::kAccepted, id, KeyCode::kNone});
    });
    return box;
  }

  QWidget* make_button(Shown& s, const Control& c) {
    auto* button = new QPushButton(qt(c.text));
    button->setIcon(draw_icon(c.icon));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, [this, &s, id = c.id] {
      // A field being typed in is left first, as a click elsewhere leaves it.
      for (auto& [other, w] : s.widgets)
        if (qobject_cast<QLineEdit*>(w) && !take_entry(s, other, true)) return;
      push(s, {Event::kAccepted, id, KeyCode::kNone});
    });
    return button;
  }

  // The bottom row of buttons, added below everything else when the window is built.
  void add_to_button_row(Shown& s, Control& c, QWidget* button, QHBoxLayout*& buttons) {
    if (!buttons) {
      buttons = new QHBoxLayout;
      buttons->addStretch();
    }
    buttons->addWidget(button);
    finish(s, c, button);
  }

  QWidget* make_list(Shown& s, const Control& c) {
    const int id = c.id;
    auto* list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->setMinimumHeight(220);
    QObject::connect(list, &QTreeWidget::currentItemChanged, [this, &s, id, list](QTreeWidgetItem* item) {
      if (s.refreshing || !item) return;
      s.window->control(id).selected = list->indexOfTopLevelItem(item) + 1;
      push(s, {Event::kNewSelection, id, KeyCode::kNone});
    });
    auto alert = [this, &s, id](KeyCode k) {
      for (KeyCode a : s.window->control(id).alert_keys)
        if (a == k) push(s, {Event::kAlertKey, id, k});
    };
    QObject::connect(list, &QTreeWidget::itemDoubleClicked, [alert] { alert(KeyCode::kMouseLeft2); });
    QObject::connect(list, &QTreeWidget::customContextMenuRequested, [alert] { alert(KeyCode::kMouseRight); });
    QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, [this, &s, id, list] {
      if (s.refreshing) return;
      QTreeWidgetItem* top = list->itemAt(0, 0);
      s.window->control(id).first_visible = top ? list->indexOfTopLevelItem(top) + 1 : 1;
      push(s, {Event::kScroll, id, KeyCode::kNone});
    });
    QObject::connect(list->header(), &QHeaderView::sectionResized, [&s, id, list] {
      if (s.refreshing) return;
      std::vector<int> widths;
      for (int i = 0; i < list->columnCount(); ++i) widths.push_back(int(list->columnWidth(i) / kPixelsPerUnit));
      Control& c = s.window->control(id);
      c.format = with_widths(c.format, widths);
    });
    return list;
  }

  // The layout of a window's controls in its dialog: a column of rows in the controls'
  // order, group boxes holding their children, and the rows a sentence, a legend or a
  // field with its button make.
  class DialogLayout {
   public:
    DialogLayout(QtBackend& backend, Shown& s)
        : backend_(backend), s_(s), outer_(new QVBoxLayout(s.dialog)), controls_(s.window->controls()) {}

    void lay_out() {
      for (size_t i = 0; i < controls_.size(); ++i) {
        Control& c = controls_[i];
        if (built_.count(c.id)) continue;
        if (starts_sentence(i))
          i = sentence_row(i);
        else if (!paired_row(i))
          add(c, nullptr);
      }
      if (buttons_) outer_->addLayout(buttons_);
    }

   private:
    const Control* next(size_t i) const { return i + 1 < controls_.size() ? &controls_[i + 1] : nullptr; }
    bool same_parent(size_t i) const { return next(i) && next(i)->parent == controls_[i].parent; }
    QBoxLayout* column_of(const Control& c) {
      return c.parent && layouts_.count(c.parent) ? static_cast<QBoxLayout*>(layouts_[c.parent]) : outer_;
    }
    QHBoxLayout* new_row(const Control& c) {
      auto* row = new QHBoxLayout;
      column_of(c)->addLayout(row);
      return row;
    }
    void add(Control& c, QBoxLayout* row) {
      backend_.build(s_, c, outer_, row, layouts_, buttons_);
      built_.insert(c.id);
    }
    // The buttons drawn beside a control, after it in its row.
    void add_beside(const Control& c, QBoxLayout* row) {
      for (Control& b : controls_)
        if (b.beside == c.id && !built_.count(b.id)) add(b, row);
    }
    bool is_prompt(size_t j) const { return controls_[j].kind == ControlKind::kPrompt; }
    // A field's lookup button: an icon alone.
    static bool icon_button(const Control& c) {
      return c.kind == ControlKind::kButton && c.text.empty() && !c.icon.empty();
    }

    // A text and short fields that read as one sentence share a row: "Date de vente du
    // [date] au [date]", "... du [date] avec les [10] journées précédentes".
    bool starts_sentence(size_t i) const { return is_prompt(i) && same_parent(i) && short_field(*next(i)); }
    // Lays out the sentence from control i; returns the index of its last control.
    size_t sentence_row(size_t i) {
      const Control& c = controls_[i];
      QHBoxLayout* row = new_row(c);
      size_t j = i;
      for (; j < controls_.size() && controls_[j].parent == c.parent && (is_prompt(j) || short_field(controls_[j]));
           ++j) {
        if (j > i && ends_sentence(j)) break;
        add(controls_[j], row);
        add_beside(controls_[j], row);
        if (!is_prompt(j) && j + 1 < controls_.size() && icon_button(controls_[j + 1]) &&
            controls_[j + 1].parent == c.parent)
          add(controls_[++j], row);  // the field's lookup button stays beside it
      }
      keep_sentence_on_one_line(i, j);
      row->addStretch(1);
      return j - 1;
    }
    // Two texts in a row: the sentence ended with the first, the second starts the next.
    // A text that labels a long field below starts a new row too.
    bool ends_sentence(size_t j) const {
      if (!is_prompt(j)) return false;
      if (is_prompt(j - 1)) return true;
      return j + 1 < controls_.size() && controls_[j + 1].kind == ControlKind::kEntry && !short_field(controls_[j + 1]);
    }
    // A sentence keeps its words on one line; a lone label before its field may wrap when
    // the window is made narrow.
    void keep_sentence_on_one_line(size_t first, size_t end) {
      std::vector<QLabel*> texts;
      for (size_t k = first; k < end; ++k)
        if (is_prompt(k)) texts.push_back(static_cast<QLabel*>(s_.widgets[controls_[k].id]));
      if (texts.size() > 1)
        for (QLabel* text : texts) text->setWordWrap(false);
    }

    // An image followed by its text (a legend), or an entry followed by its button of an
    // icon alone (folder, lookup), share a row; so does a control with the buttons drawn
    // beside it. False when control i makes no such row.
    bool paired_row(size_t& i) {
      Control& c = controls_[i];
      const Control* n = next(i);
      bool legend = c.kind == ControlKind::kImage && n && n->kind == ControlKind::kPrompt;
      bool lookup = c.kind == ControlKind::kEntry && n && icon_button(*n);
      bool has_beside =
          std::any_of(controls_.begin(), controls_.end(), [&](const Control& b) { return b.beside == c.id; });
      if (!(((legend || lookup) && same_parent(i)) || has_beside)) return false;
      QHBoxLayout* row = new_row(c);
      add(c, row);
      if (legend || lookup) add(controls_[++i], row);
      add_beside(c, row);
      if (legend)
        row->setStretch(1, 1);
      else if (c.kind == ControlKind::kEntry)
        row->setStretch(0, 1);
      else
        row->addStretch(1);  // a tick and its count read left to right
      return true;
    }

    QtBackend& backend_;
    Shown& s_;
    QVBoxLayout* outer_;
    std::vector<Control>& controls_;
    std::map<int, QLayout*> layouts_;
    QHBoxLayout* buttons_ = nullptr;
    std::set<int> built_;
  };

  void finish(Shown& s, Control& c, QWidget* widget) {
    widget->setObjectName(QString::fromStdString(c.name.empty() ? "control" + std::to_string(c.id) : c.name));
    if (!c.tip.empty()) widget->setToolTip(qt(c.tip));
    auto* watcher = new Watcher(this, &s, c.id);
    s.watchers.push_back(watcher);
    widget->installEventFilter(watcher);
    if (auto* list = qobject_cast<QTreeWidget*>(widget)) list->viewport()->installEventFilter(watcher);
    s.widgets[c.id] = widget;
  }

  void connect_entry(Shown& s, QLineEdit* edit, int id) {
    QObject::connect(edit, &QLineEdit::editingFinished, [this, &s, id] {
      if (!s.refreshing) take_entry(s, id, true);
    });
  }

  void refresh(Shown& s, int only) {
    s.refreshing = true;
    Window& w = *s.window;
    if (only == 0) {
      s.dialog->setWindowTitle(qt(w.spec().title));
      place(s);
    }
    for (Control& c : w.controls()) {
      if (only != 0 && c.id != only) continue;
      auto found = s.widgets.find(c.id);
      if (found == s.widgets.end()) continue;
      QWidget* widget = found->second;
      widget->setEnabled(!c.disabled);
      widget->setVisible(!c.hidden);
      if (auto* label = qobject_cast<QLabel*>(widget); label && c.kind == ControlKind::kPrompt)
        label->setText(qt(c.text));
      if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(qt(c.text));
      if (auto* button = qobject_cast<QPushButton*>(widget)) button->setText(qt(c.text));
      if (auto* edit = qobject_cast<QLineEdit*>(widget); edit && !edit->isModified())
        edit->setText(qt(c.value.text(c.picture)));
      if (auto* spin = qobject_cast<QSpinBox*>(widget)) spin->setValue(int(c.value.number()));
      if (auto* box = qobject_cast<QCheckBox*>(widget)) box->setChecked(c.value.number() != 0);
      if (auto* bar = qobject_cast<QProgressBar*>(widget)) bar->setValue(int(c.value.number()));
      if (auto* list = qobject_cast<QTreeWidget*>(widget)) fill_list(list, c);
      if (c.over_list != 0 && !c.hidden) place_over_cell(s, c, widget);
    }
    s.refreshing = false;
  }

  // A size and place given to the window (INIRestoreWindow), once: the person moves the
  // window afterwards.
  void place(Shown& s) {
    const std::optional<WindowPlace>& wanted = s.window->spec().place;
    if (!wanted || wanted == s.put) return;
    s.put = wanted;
    put_at(*s.dialog, *wanted);
  }

  // An entry edits a cell of a list: it lies over the cell of the list's selected row.
  void place_over_cell(Shown& s, const Control& c, QWidget* widget) {
    auto* list = qobject_cast<QTreeWidget*>(s.widgets[c.over_list]);
    const Control& lc = s.window->control(c.over_list);
    if (!list || lc.selected < 1 || lc.selected > list->topLevelItemCount()) return;
    if (widget->parentWidget() != list->viewport()) {
      widget->setParent(list->viewport());
      widget->show();
    }
    QRect cell = list->visualItemRect(list->topLevelItem(lc.selected - 1));
    int x = 0;
    for (int col = 0; col < c.over_column - 1 && col < list->columnCount(); ++col) x += list->columnWidth(col);
    int width = list->columnWidth(std::min(c.over_column - 1, list->columnCount() - 1));
    widget->setGeometry(x, cell.y(), width, cell.height());
    widget->raise();
    widget->setFocus();
  }

  void fill_list(QTreeWidget* list, Control& c) {
    std::vector<Column> columns = columns_of(c.format);
    if (columns.empty()) columns.push_back(Column{});
    list->setColumnCount(int(columns.size()));
    QStringList headers;
    for (const Column& col : columns) headers << col.header;
    list->setHeaderLabels(headers);
    for (size_t i = 0; i < columns.size(); ++i) list->setColumnWidth(int(i), int(columns[i].width * kPixelsPerUnit));
    std::vector<QIcon> icons;
    for (const std::string& name : c.icons) icons.push_back(draw_icon(name));
    int scroll = list->verticalScrollBar()->value();
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const ListRow& row : c.rows) {
      auto* item = new QTreeWidgetItem;
      for (size_t col = 0; col < columns.size() && col < row.size(); ++col) {
        const ListCell& cell = row[col];
        item->setText(int(col), qt(strip_leading(cell.text)));
        if (cell.icon > 0 && size_t(cell.icon) <= icons.size()) item->setIcon(int(col), icons[cell.icon - 1]);
        auto colour = [](int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); };
        if (cell.bg != -1) item->setBackground(int(col), colour(cell.bg));
        if (cell.fg != -1) item->setForeground(int(col), colour(cell.fg));
      }
      items << item;
    }
    list->addTopLevelItems(items);
    // The first rows shown size the columns to what they hold (a name is not cut beside an
    // empty column); the widths then stay the person's, and go into the format.
    if (!items.isEmpty() && !list->property("sized").toBool()) {
      list->setProperty("sized", true);
      std::vector<int> widths;
      for (int col = 0; col < list->columnCount(); ++col) {
        list->resizeColumnToContents(col);
        int header = list->header()->fontMetrics().horizontalAdvance(list->headerItem()->text(col)) + 24;
        list->setColumnWidth(col, std::max(list->columnWidth(col) + 8, header));
        widths.push_back(int(list->columnWidth(col) / kPixelsPerUnit));
      }
      c.format = with_widths(c.format, widths);
    }
    if (c.selected >= 1 && c.selected <= int(items.size())) list->setCurrentItem(items[c.selected - 1]);
    list->verticalScrollBar()->setValue(scroll);
  }

  std::map<Window*, std::unique_ptr<Shown>> shown_;
  std::chrono::steady_clock::time_point last_yield_{};
};

bool Watcher::eventFilter(QObject*, QEvent* event) { return backend_->watched(*shown_, control_, event); }

// The application lives until the process ends: windows and their deferred deletions
// must never outlive it, so it is not destroyed with the other statics.
QApplication*& application() {
  static QApplication* app = nullptr;
  return app;
}

}  // namespace

bool install_desktop(int& argc, char** argv) {
  if (!application()) {
    bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    if (!offscreen && qgetenv("DISPLAY").isEmpty() && qgetenv("WAYLAND_DISPLAY").isEmpty()) return false;
    application() = new QApplication(argc, argv);
  }
  set_backend(std::make_shared<QtBackend>());
  return true;
}

void* desktop_icon(const char* name) { return new QIcon(draw_icon(name)); }

}  // namespace host
