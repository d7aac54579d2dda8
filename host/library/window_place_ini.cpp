/*
 * Maps a WindowPlace to and from integer keys of one INI section. Reading turns down a size that
 * is too small, and a frame corner of 0,0 when there are no client keys. Writing sets only the
 * keys whose values the place holds.
 */
#include "host/library/window_place_ini.h"

#include <string>

#include "host/base/picture.h"
#include "host/runtime/ini.h"

namespace host {
namespace {

std::optional<int> read_number(std::string_view section, const char* key, std::string_view ini_file) {
  std::string text = GETINI(section, key, "", ini_file);
  // A missing key and a key with an empty value are alike (no number), as is text that DEFORMAT
  // cannot read.
  if (text.empty()) return std::nullopt;
  auto v = DEFORMAT(text, "@n-9");
  return v ? std::optional<int>(int(*v)) : std::nullopt;
}

std::optional<WindowPlace::Point> read_point(std::string_view section, const char* x_key, const char* y_key,
                                             std::string_view ini_file) {
  auto x = read_number(section, x_key, ini_file), y = read_number(section, y_key, ini_file);
  if (!x || !y) return std::nullopt;
  return WindowPlace::Point{*x, *y};
}

void write_number(std::string_view section, const char* key, int value, std::string_view ini_file) {
  PUTINI(section, key, std::to_string(value), ini_file);
}

}  // namespace

std::optional<WindowPlace> read_window_place(std::string_view section, std::string_view ini_file) {
  auto width = read_number(section, "Width", ini_file), height = read_number(section, "Height", ini_file);
  if (!width || !height || *width < 200 || *height < 100) return std::nullopt;
  WindowPlace place{*width, *height, read_point(section, "ClientXPos", "ClientYPos", ini_file),
                    read_point(section, "XPos", "YPos", ini_file)};
  // When the client keys are present, a frame of 0,0 is kept as a real corner.
  if (!place.client && place.frame == WindowPlace::Point{0, 0}) place.frame.reset();
  return place;
}

void write_window_place(std::string_view section, const WindowPlace& place, std::string_view ini_file) {
  if (place.frame) {
    write_number(section, "XPos", place.frame->x, ini_file);
    write_number(section, "YPos", place.frame->y, ini_file);
  }
  if (place.client) {
    write_number(section, "ClientXPos", place.client->x, ini_file);
    write_number(section, "ClientYPos", place.client->y, ini_file);
  }
  // The size is always written, so a place read back keeps its size even when neither corner was
  // known.
  write_number(section, "Width", place.width, ini_file);
  write_number(section, "Height", place.height, ini_file);
}

}  // namespace host
