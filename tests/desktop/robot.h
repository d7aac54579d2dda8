// A person at the keyboard, for the desktop tests: steps run one after the other from a
// Qt timer while a procedure waits in its window, each step when its window is shown.
#pragma once

#include <QtWidgets>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "tests/build_dir.h"

namespace testing_support {

class Robot {
 public:
  // A step runs once `window` (an object name; a QMessageBox when "message") is shown;
  // with "gone:" before the name, once no such window is shown any more.
  void then(const std::string& window, std::function<void(QWidget*)> step) { steps_.push_back({window, step}); }
  void start() {
    timer_.setInterval(30);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }
  bool done() const { return steps_.empty(); }

  template <typename T>
  static T* child(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromUtf8(name));
  }
  // Types into an entry and leaves it, as a person does.
  static void type(QWidget* window, const char* entry, const QString& text) {
    auto* edit = child<QLineEdit>(window, entry);
    edit->setFocus();
    edit->setText(text);
    edit->setModified(true);
    QMetaObject::invokeMethod(edit, "editingFinished");
  }
  static void click(QWidget* window, const char* button) { child<QAbstractButton>(window, button)->click(); }
  // Lets the screen and the window manager do their part for `ms` milliseconds.
  static void settle(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  static void key(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QCoreApplication::sendEvent(target, &press);
  }
  // Saves a picture of the window under build/screenshots/.
  static void screenshot(QWidget* window, const std::string& name) {
    std::string dir = testing_support::build_dir() + "/screenshots";
    QDir().mkpath(QString::fromStdString(dir));
    window->grab().save(QString::fromStdString(dir + "/" + name + ".png"));
  }

 private:
  void tick() {
    // A step that waits (processing events) does not let the next one start inside it.
    if (steps_.empty() || busy_) return;
    auto& [name, step] = steps_.front();
    if (name.rfind("gone:", 0) == 0) {
      QString gone = QString::fromStdString(name.substr(5));
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == gone) return;
      auto run = step;
      steps_.pop_front();
      run(nullptr);
      return;
    }
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (name == "message" ? qobject_cast<QMessageBox*>(w) != nullptr
                            : w->objectName() == QString::fromStdString(name))
        found = w;
    }
    if (!found) return;
    auto run = step;
    steps_.pop_front();
    busy_ = true;
    run(found);
    busy_ = false;
  }
  std::deque<std::pair<std::string, std::function<void(QWidget*)>>> steps_;
  QTimer timer_;
  bool busy_ = false;
};

}  // namespace testing_support
