/*
 * Runs a window of an entry, a check box, a list and a button under the headless backend, which
 * plays a text script of user actions and keeps a transcript. run_window opens the window, loads
 * the list and turns each event from accept() into a line in WindowRun.events until accept()
 * returns false. The button asks a question, then runs a second window whose timer events are
 * counted. The tests check the values written back, the event order, the answered message, the
 * list rows and the script lines reported as problems.
 */
#include "host/window/window.h"

#include <gtest/gtest.h>

#include "host/base/dates.h"
#include "host/window/headless.h"
#include "tests/temp_office.h"

namespace host {
namespace {

enum { DATED = 1, SELECTMAG, LIST, OKBUTTON };

// A small window in the shape of the procedures: an entry, a check box, a list, a button.
struct WindowRun {
  // The entry and the check box take these as their values, and the test expects the script's
  // changes back in them after the run.
  int32_t dated = 0;
  uint8_t selectmag = 0;
  std::vector<std::string> events;
  int timer_events = 0;
};

void run_window(WindowRun& r) {
  WindowSpec spec{"TestW", "Test", "", {}};
  spec.controls = {
      {.id = DATED, .name = "DATED", .kind = ControlKind::kEntry, .picture = "@d6", .value = r.dated},
      {.id = SELECTMAG, .name = "SELECTMAG", .kind = ControlKind::kCheck, .value = r.selectmag},
      {.id = LIST, .name = "LIST", .kind = ControlKind::kList, .alert_keys = {KeyCode::kCtrlF5}},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok"},
  };
  Window w(std::move(spec));
  w.open();
  // Each row holds one cell of text and icon; the second row shows 15 with icon 3, which the test
  // reads back.
  w.set_rows(LIST, {{{"12", 1}}, {{"15", 3}}});
  while (w.accept()) {
    switch (w.event()) {
      case Event::kOpenWindow:
        r.events.push_back("open");
        break;
      case Event::kAccepted:
        r.events.push_back("accepted " + w.control(w.field()).name);
        if (w.field() == OKBUTTON) {
          int answer = MESSAGE("Continuer ?", "Question", "", kButtonYes | kButtonNo, kButtonYes);
          r.events.push_back(answer == kButtonNo ? "no" : "yes");
          // A worker's progress window: its timer events come back to back.
          Window progress(WindowSpec{"Progress", "Progression...", "", {}, 1});
          progress.open();
          while (progress.accept())
            if (progress.event() == Event::kTimer && ++r.timer_events == 1000) progress.post(Event::kCloseWindow);
          progress.close();
        }
        break;
      case Event::kNewSelection:
        r.events.push_back("row " + std::to_string(w.control(LIST).selected));
        break;
      case Event::kAlertKey:
        r.events.push_back("key " + std::string(key_name(w.keycode())));
        break;
      case Event::kGainFocus:
        r.events.push_back("focus");
        break;
      case Event::kCloseWindow:
        r.events.push_back("close");
        break;
      default:
        break;
    }
  }
  w.close();
}

TEST(HeadlessWindow, AScriptDrivesTheWindowAndTheTranscriptShowsIt) {
  HeadlessBackend& h = install_headless();
  ASSERT_TRUE(
      h.add_script_text("set DATED 04/06/2010\n"
                        "# a comment\n"
                        "set DATED 31/02/2010\n"  // refused: not a date
                        "tick SELECTMAG\n"
                        "pick LIST =15\n"
                        "key LIST CtrlF5\n"
                        "key LIST F3\n"  // the list does not react to F3
                        "focus\n"
                        "press OKBUTTON\n"
                        "answer No\n"));
  WindowRun r;
  run_window(r);
  // Only the first set was accepted, so 76495 is what the entry holds for 04/06/2010; the refused
  // 31/02/2010 leaves it in place.
  EXPECT_EQ(r.dated, 76495);
  EXPECT_EQ(r.selectmag, 1);
  // The refused set and the ignored F3 add no event, and pick =15 reports row 2, the list's second
  // row.
  EXPECT_EQ(r.events, (std::vector<std::string>{"open", "accepted DATED", "accepted SELECTMAG", "row 2", "key CtrlF5",
                                                "focus", "accepted OKBUTTON", "no", "close"}));
  EXPECT_EQ(r.timer_events, 1000);
  ASSERT_EQ(h.messages().size(), 1u);
  EXPECT_EQ(h.messages()[0].text, "Continuer ?");
  EXPECT_EQ(h.messages()[0].answer, kButtonNo);
  auto rows = h.list_rows("TestW", "LIST");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0].icon, 3);
  auto problems = h.problems();
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "line 3: \"31/02/2010\" is not a valid value for DATED (@d6)");
  EXPECT_EQ(problems[1], "line 7: control LIST does not react to the key F3");
}

TEST(HeadlessWindow, ReportsScriptLinesItCannotRead) {
  HeadlessBackend& h = install_headless();
  EXPECT_FALSE(h.add_script_text("wiggle DATED\npress\n"));
  EXPECT_EQ(h.problems(),
            (std::vector<std::string>{"line 1: cannot read \"wiggle DATED\"", "line 2: cannot read \"press\""}));
}

}  // namespace
}  // namespace host
