// A window's place in zabowin.ini: the keys of every version read back, and a place
// written the way it is read.
#include <gtest/gtest.h>

#include <fstream>

#include "host/library/data_library.h"
#include "host/library/window_place_ini.h"
#include "host/runtime/ini.h"
#include "host/window/headless.h"
#include "tests/temp_office.h"

namespace host {
namespace {

using WindowPlaceIni = testing_support::TempOffice;
using Point = WindowPlace::Point;

TEST_F(WindowPlaceIni, EveryVersionsKeysReadBack) {
  const struct {
    const char* keys;
    std::optional<WindowPlace> place;
  } cases[] = {
      {"", std::nullopt},
      // The client keys, and the frame's corner beside them.
      {"XPos=95\nYPos=70\nClientXPos=100\nClientYPos=100\nWidth=640\nHeight=480\n",
       WindowPlace{640, 480, Point{100, 100}, Point{95, 70}}},
      // Before the client keys: the frame's corner only.
      {"XPos=95\nYPos=70\nWidth=640\nHeight=480\n", WindowPlace{640, 480, std::nullopt, Point{95, 70}}},
      // Older versions wrote 0, 0 for every window: a size only.
      {"XPos=0\nYPos=0\nWidth=640\nHeight=480\n", WindowPlace{640, 480, std::nullopt, std::nullopt}},
      // Dialog units of older versions: nothing.
      {"XPos=10\nYPos=10\nWidth=190\nHeight=480\n", std::nullopt},
      {"XPos=10\nYPos=10\nWidth=640\nHeight=90\n", std::nullopt},
      {"XPos=10\nYPos=10\nWidth=abc\nHeight=480\n", std::nullopt},
  };
  for (const auto& c : cases) {
    std::ofstream("zabowin.ini") << "[SaisieList]\n" << c.keys;
    EXPECT_EQ(read_window_place("SaisieList", kIniFile), c.place) << c.keys;
  }
}

TEST_F(WindowPlaceIni, APlaceWrittenReadsBackTheSame) {
  WindowPlace place{820, 560, Point{-4, 31}, Point{-8, 0}};
  write_window_place("exportvteW", place, kIniFile);
  EXPECT_EQ(read_window_place("exportvteW", kIniFile), place);
  EXPECT_EQ(GETINI("exportvteW", "XPos", "", kIniFile), "-8");
  EXPECT_EQ(GETINI("exportvteW", "ClientYPos", "", kIniFile), "31");
}

// Without a screen, a window that was never kept has no place to save; one that was kept
// saves its place unchanged.
TEST_F(WindowPlaceIni, AWindowWithoutAScreenSavesOnlyAKeptPlace) {
  install_headless();
  for (bool kept : {false, true}) {
    if (kept)
      std::ofstream("zabowin.ini")  // as PUTINI writes it
          << "[w]\nXPos = 5\nYPos = 6\nClientXPos = 9\nClientYPos = 30\nWidth = 300\nHeight = 200\n";
    std::string before = read_file("zabowin.ini");
    Window w(WindowSpec{"w", "w", "", {}});
    w.open();
    INIRestoreWindow("w", kIniFile);
    INISaveWindow("w", kIniFile);
    w.close();
    EXPECT_EQ(read_file("zabowin.ini"), before) << kept;
  }
}

}  // namespace
}  // namespace host
