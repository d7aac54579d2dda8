// A realistic demo head office, the same for the same seed: stores, sub-families,
// models, articles and bar codes, members, sales days with tickets, detail lines,
// payments and change, till bankings and objectives.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct DemoOptions {
  int stores = 5;
  int days = 30;
  int tickets = 20;   // per store and day
  int32_t until = 0;  // last sales day; 0 = yesterday
  uint32_t seed = 1;
};

struct DemoSummary {
  int stores = 0, days = 0, tickets = 0, lines = 0;
};

// Fills an empty head office. False, with `error` set, when the office already holds
// sales or the database cannot be written.
bool make_demo_data(const DemoOptions& options, DemoSummary& summary, std::string& error);

}  // namespace app
