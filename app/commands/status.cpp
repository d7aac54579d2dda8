// zabowin status: the sales days with their accounting export state, as the export
// window's list shows them (it is opened and closed at once, tall enough for every day).
#include <climits>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "app/command.h"
#include "app/command_support.h"
#include "host/base/cp1252.h"
#include "host/base/dates.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/base/text.h"
#include "host/library/data_library.h"
#include "host/store/records.h"
#include "plugin/store_selection.h"

namespace app {
namespace {

// The export states of the window's list, in the command line's language.
constexpr const char* kLegends[] = {
    "exported, no ticket now",
    "not exported",
    "update incomplete, cannot be exported",
    "exported",
    "changed since its export",
    "exported, update incomplete since",
};

class StatusCommand : public Command {
 public:
  explicit StatusCommand(bool json = false) : json_(json) {}
  void add_options(CLI::App& c, CLI::App&) override {
    range_.add_to(c, "default: every day");
    c.add_flag("--json", json_, "Print the days as JSON: store, date, day number and export state of each");
    c.add_flag("--summary", summary_, "Print only the number of days in each state");
    c.footer(
        "States (the icons of the export window's list): 0 no icon (exported, no ticket now), 1 not exported,\n"
        "2 incomplete update (cannot be exported), 3 exported and unchanged, 4 changed since its export,\n"
        "5 exported but its update is now incomplete. Most recent days first.");
  }
  int run() override;
  // The days in `out`, printing nothing; 0, or the exit status of the failure.
  int collect(nlohmann::json& out);

 private:
  // One row of the list: counted, and printed unless only the summary is asked for;
  // false (printed) when its day cannot be read.
  bool take_row(const host::ListRow& row, nlohmann::json& out);
  void print_summary() const;

  DayRange range_;
  bool json_ = false;
  bool summary_ = false;
  int32_t from_ = 0, to_ = 0;
  uint8_t tmag_[plugin::kStoreSelectionSize] = {};
  int counts_[6] = {};
  std::ostringstream listing_;  // the rows as text, printed once every day is read
};

int StatusCommand::run() {
  nlohmann::json out = nlohmann::json::array();
  if (int status = collect(out); status != 0) return status;
  if (json_) {
    std::cout << out.dump() << "\n";
  } else {
    std::cout << listing_.str();
    print_summary();
  }
  return 0;
}

int StatusCommand::collect(nlohmann::json& out) {
  if (!range_.read(INT32_MIN, INT32_MAX, from_, to_, tmag_)) return 2;
  const Module* m = open_module_and_records();
  if (!m) return 1;
  std::string unused_script;
  if (!range_.stores.empty() && !store_window_script(tmag_, unused_script)) return 2;
  WindowRun run = run_window(*m, "EXPORTVTEW", "", {.progress = false, .list_height = 0});
  if (!run) return run.status;
  // The window, opened and closed, speaks only when a read of the days failed: its list
  // then lacks days or states, and is not printed as if it were the head office's.
  if (!run.backend->messages().empty()) {
    std::string why = "the sales days could not all be read; nothing is listed";
    for (const host::ShownMessage& msg : run.backend->messages()) {
      std::cerr << "message: " << message_line(host::to_utf8(msg.text)) << "\n";
      why += " (" + message_line(host::to_utf8(msg.text)) + ")";
    }
    return fail(why);
  }

  host::use_file(host::ENTVTE);
  bool read = true;
  for (const host::ListRow& row : run.backend->list_rows("exportvteW", "LIST"))
    if (!(read = take_row(row, out))) break;
  host::release_file(host::ENTVTE);
  return read ? 0 : 1;
}

bool StatusCommand::take_row(const host::ListRow& row, nlohmann::json& out) {
  if (row.size() < 3) return true;
  // The store code as stored: the list shows it through "@n3", "###" from 1,000 on.
  host::EV.NO_ENT = uint32_t(std::atoll(row[2].text.c_str()));
  host::ENTVTE.get(host::EV_K_NO_ENT);
  if (host::ERRORCODE() != 0 && host::ERRORCODE() != host::kRecordNotFound)
    return fail(std::string("cannot read ") + table_name(host::ENTVTE) + ": " + host::to_utf8(host::ERROR())), false;
  int store = host::ERRORCODE() == 0 ? host::EV.CODE_MAG : std::atoi(row[0].text.c_str());
  int32_t date = host::parse_date(host::strip_leading(row[1].text)).value_or(0);
  if (date < from_ || date > to_ || (!range_.stores.empty() && (store >= plugin::kStoreSelectionSize || !tmag_[store])))
    return true;
  int icon = row[0].icon;
  if (icon >= 0 && icon <= 5) ++counts_[icon];
  if (json_) {
    out.push_back({{"store", store},
                   {"date", host::iso_date(date)},
                   {"no_ent", std::atoll(row[2].text.c_str())},
                   {"icon", icon}});
  } else if (!summary_) {
    listing_ << (store < 1000 ? host::FORMAT(store, "@n03") : std::to_string(store)) << "  " << host::iso_date(date)
             << "  " << icon << "  " << (icon >= 0 && icon <= 5 ? kLegends[icon] : "?") << "\n";
  }
  return true;
}

void StatusCommand::print_summary() const {
  int total = 0;
  for (int c : counts_) total += c;
  std::cout << total << " sales days";
  for (int icon = 0; icon <= 5; ++icon)
    if (counts_[icon]) std::cout << "\n  " << counts_[icon] << " x " << icon << "  " << kLegends[icon];
  std::cout << "\n";
}

}  // namespace

std::unique_ptr<Command> make_status_command() { return std::make_unique<StatusCommand>(); }

int sales_day_states(nlohmann::json& days) {
  days = nlohmann::json::array();
  StatusCommand every_day(true);
  return every_day.collect(days);
}

}  // namespace app
