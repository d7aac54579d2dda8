// zabowin demo-data: an empty head office filled with realistic sales.
#include "app/demo_data.h"

#include <iostream>

#include "app/command.h"
#include "app/command_support.h"
#include "app/office_database.h"
#include "host/base/dates.h"
#include "host/base/typed_date.h"

namespace app {
namespace {

// Runs the demo-data command: its options fill demo_ directly, and run checks --until, chooses the
// head office's database and fills it through make_demo_data.
class DemoDataCommand : public Command {
 public:
  void add_options(CLI::App& c, CLI::App&) override {
    // CLI11 rejects counts outside these ranges while parsing; any option not given keeps its
    // DemoOptions default.
    c.add_option("--stores", demo_.stores, "Number of stores")->check(CLI::Range(1, 140));
    c.add_option("--days", demo_.days, "Sales days per store")->check(CLI::Range(1, 5000));
    c.add_option("--tickets", demo_.tickets, "Tickets per store and day")->check(CLI::Range(0, 5000));
    c.add_option("--until", until_, std::string("Last sales day (") + host::kTypedDateForms + "; default yesterday)");
    c.add_option("--seed", demo_.seed, "Random seed (same seed, same data)");
  }
  int run() override {
    // An empty until_ means --until was not given, so demo_.until keeps its default.
    if (!until_.empty()) {
      auto d = host::read_typed_date(until_);
      // A date that cannot be read, or reads as zero, is bad usage (status 2), and nothing has
      // been made yet.
      if (!d || *d == 0) return fail("--until: not a date (" + std::string(host::kTypedDateForms) + "): " + until_, 2);
      demo_.until = *d;
    }
    // A non-zero status from choosing the database is returned as it is, before any record is
    // written.
    if (int status = choose_office_database(""); status != 0) return status;
    DemoSummary s;
    std::string error;
    if (!make_demo_data(demo_, s, error)) return fail(error);
    std::cout << "Demo head office: " << s.stores << " stores, " << s.days << " sales days, " << s.tickets
              << " tickets, " << s.lines << " detail lines\n";
    return 0;
  }

 private:
  DemoOptions demo_;
  std::string until_;
};

}  // namespace

std::unique_ptr<Command> make_demo_data_command() { return std::make_unique<DemoDataCommand>(); }

}  // namespace app
