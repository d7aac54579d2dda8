#include "host/window/desktop/screen_place.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace host {
namespace {

QMargins frame_of(const QWidget& window) {
  QRect frame = window.frameGeometry(), client = window.geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

// The frame the window manager draws: the window's own once it is shown with one, else
// that of another window on the screen (they share one window manager). Before any window
// is framed, a title bar of the usual height is assumed, except where there are no frames
// at all (offscreen).
QMargins frame_margins(const QWidget& window) {
  if (window.isVisible() && !frame_of(window).isNull()) return frame_of(window);
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible() && !frame_of(*other).isNull()) return frame_of(*other);
  if (QGuiApplication::platformName() == "offscreen") return QMargins();
  return QMargins(4, 30, 4, 4);
}

QRect available_area(QPoint near) {
  QScreen* screen = QGuiApplication::screenAt(near);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

// The largest client area whose frame fits in `room`.
QSize largest_client(const QRect& room, const QMargins& m) {
  return QSize(std::max(1, room.width() - m.left() - m.right()), std::max(1, room.height() - m.top() - m.bottom()));
}

}  // namespace

WindowPlace place_of(const QWidget& window) {
  QRect client = window.geometry();
  QPoint frame = window.frameGeometry().topLeft();
  return WindowPlace{client.width(), client.height(), WindowPlace::Point{client.x(), client.y()},
                     WindowPlace::Point{frame.x(), frame.y()}};
}

void put_at(QWidget& window, const WindowPlace& place) {
  QMargins m = frame_margins(window);
  std::optional<QPoint> client;
  if (place.client)
    client = QPoint(place.client->x, place.client->y);
  else if (place.frame)
    client = QPoint(place.frame->x + m.left(), place.frame->y + m.top());
  QRect room = available_area(client ? *client : window.geometry().center());
  QSize size = QSize(place.width, place.height);
  if (!room.isEmpty()) size = size.boundedTo(largest_client(room, m));
  if (!client || room.isEmpty()) {
    window.resize(size);
    return;
  }
  // The frame wholly in the room: its right and bottom edges first, then its left and top
  // (the title bar wins when the window is larger than the room).
  QRect frame(*client - QPoint(m.left(), m.top()), size.grownBy(m));
  int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
  int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
  window.setGeometry(QRect(QPoint(x + m.left(), y + m.top()), size));
}

void keep_size_on_screen(QWidget& window) {
  QRect room = available_area(window.geometry().center());
  if (room.isEmpty()) return;
  window.resize(window.size().boundedTo(largest_client(room, frame_margins(window))));
}

}  // namespace host
