// Window places on a real X server with a window manager (tests/desktop/with_x_server.sh
// starts Xvfb and openbox): the frame the window manager adds is what made windows creep
// up by its title bar at each reopening, and what can put a title bar off a small screen.
#include <gtest/gtest.h>

#include <fstream>

#include "app/desk.h"
#include "app/module_loader.h"
#include "host/runtime/ini.h"
#include "host/window/desktop/qt_backend.h"
#include "interchange/store_mapping.h"
#include "plugin/procedures.h"
#include "tests/desktop/robot.h"
#include "tests/export_compta/sales_day_fixture.h"

// Rectangles in failure messages as "x,y WxH".
void PrintTo(const QRect& r, std::ostream* os) {
  *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace plugin {
namespace {

using namespace host;
using testing_support::Robot;

// Waits until the window manager has framed the window and left it in place (up to 20 s:
// a loaded machine, the sanitizers, slow it down).
void settle(QWidget* w) {
  QRect last;
  for (int stable = 0, round = 0; stable < 4 && round < 400; ++round) {
    Robot::settle(50);
    QRect now = w->frameGeometry();
    bool framed = now != w->geometry();
    stable = framed && now == last ? stable + 1 : 0;
    last = now;
  }
}

class XServer : public testing_support::TempOffice {
 protected:
  void SetUp() override {
    TempOffice::SetUp();
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "run through tests/desktop/with_x_server.sh";
    unsetenv("QT_QPA_PLATFORM");
    static int argc = 1;
    static char name[] = "window_place_x_test";
    static char* argv[] = {name, nullptr};
    ASSERT_TRUE(install_desktop(argc, argv));
    testing_support::load_json(testing_support::kSalesDayJson);
  }
};

struct Placed {
  QRect client, frame;
};

// Opens a window with `procedure`, lets `step` act on it once it is in place, and closes
// it with `close_button`; returns where it was.
Placed open_once(void (*procedure)(), const char* name, const char* close_button,
                 const std::function<void(QWidget*)>& step = {}) {
  Placed seen;
  Robot robot;
  robot.then(name, [&](QWidget* w) {
    settle(w);
    if (step) {
      step(w);
      settle(w);
    }
    seen = {w->geometry(), w->frameGeometry()};
    Robot::click(w, close_button);
  });
  robot.start();
  procedure();
  EXPECT_TRUE(robot.done()) << name;
  return seen;
}

void mapping_editor() {
  std::string mapping = "12\t112";
  SAISIELIST(mapping);
}

// Put somewhere by the person, then opened and closed five times: the window stays put,
// client area and frame.
TEST_F(XServer, AWindowReopenedFiveTimesStaysPut) {
  const struct {
    void (*procedure)();
    const char* name;
    const char* close_button;
  } windows[] = {{mapping_editor, "SaisieList", "CANCELBUTTON"}, {EXPORTVTEW, "exportvteW", "CLOSE"}};
  for (const auto& w : windows) {
    Placed first = open_once(w.procedure, w.name, w.close_button, [](QWidget* window) {
      window->move(240, 160);
      window->resize(window->width() + 40, window->height() + 30);
      // The window manager takes the move in its own time (longer on a loaded machine).
      for (int round = 0; round < 100 && window->frameGeometry().topLeft() != QPoint(240, 160); ++round)
        Robot::settle(50);
    });
    EXPECT_EQ(first.frame.topLeft(), QPoint(240, 160)) << w.name;
    for (int i = 1; i <= 5; ++i) {
      Placed again = open_once(w.procedure, w.name, w.close_button);
      EXPECT_EQ(again.client, first.client) << w.name << " opening " << i;
      EXPECT_EQ(again.frame, first.frame) << w.name << " opening " << i;
    }
  }
}

// A window kept larger than this screen (1024x600), or off it: smaller, and wholly on
// the screen, title bar included.
TEST_F(XServer, SmallScreenKeepsLargeWindowsOnIt) {
  const char* kept[] = {
      "ClientXPos=100\nClientYPos=50\nWidth=800\nHeight=700\n",
      "XPos=600\nYPos=400\nWidth=800\nHeight=700\n",  // a frame's corner only (older versions)
      "ClientXPos=-300\nClientYPos=-200\nWidth=700\nHeight=400\n",
      "ClientXPos=900\nClientYPos=550\nWidth=500\nHeight=300\n",
  };
  for (const char* keys : kept) {
    std::ofstream("zabowin.ini") << "[SaisieList]\n" << keys;
    QRect room;
    Placed seen = open_once(mapping_editor, "SaisieList", "CANCELBUTTON",
                            [&](QWidget* w) { room = w->screen()->availableGeometry(); });
    EXPECT_EQ(room.size(), QSize(1024, 600));
    EXPECT_TRUE(room.contains(seen.frame)) << keys << " frame " << ::testing::PrintToString(seen.frame);
    EXPECT_GT(seen.frame.top(), room.top() - 1) << keys << ": the title bar is on the screen";
  }
}

// The desk, moved and resized, comes back where it was left.
TEST_F(XServer, TheDeskComesBackWhereItWasLeft) {
  std::string error;
  const app::Module* m = app::load_module(error);
  ASSERT_NE(m, nullptr) << error;
  Placed left;
  {
    app::Desk desk(*m);
    desk.show();
    settle(&desk);
    desk.resize(900, 600);
    desk.move(200, 150);
    settle(&desk);
    left = {desk.geometry(), desk.frameGeometry()};
    desk.close();
  }
  EXPECT_EQ(left.frame.topLeft(), QPoint(200, 150));
  EXPECT_EQ(left.client.size(), QSize(900, 600));
  app::Desk again(*m);
  again.show();
  settle(&again);
  EXPECT_EQ(again.geometry(), left.client);
  EXPECT_EQ(again.frameGeometry(), left.frame);
}

}  // namespace
}  // namespace plugin
