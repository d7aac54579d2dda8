// The host's own windows: the store selection (L_SEL_MAG) and the sub-family lookup
// (LS_RFS). They run on the window runtime like the plug-in's windows.
#include <algorithm>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/base/globals.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/store/records.h"
#include "host/window/window.h"

namespace host {
namespace {

// Size of the caller's tick array; stores whose code is 1000 or more are left out of the list, so
// every ticks[s.code] below stays in range.
constexpr int kSelectionSize = 1000;

}  // namespace

void L_SEL_MAG(uint8_t* TMAG) {
  enum { LIST = 1, TOGGLE, ALL, NONE, OKBUTTON, CANCELBUTTON };
  struct Store {
    uint16_t code;
    std::string name, city;
  };
  std::vector<Store> stores;
  use_file(MAGASIN);
  MAGASIN.set(MAG_K_CODE_MAG);
  // Walks MAGASIN in code order until ERRORCODE() is non-zero, that is, until the walk ends or
  // fails; what was read until then is listed.
  for (MAGASIN.next(); ERRORCODE() == 0; MAGASIN.next())
    if (MAG.CODE_MAG < kSelectionSize)
      stores.push_back({MAG.CODE_MAG, std::string(MAG.NOM.clipped()), std::string(MAG.VILLE.clipped())});
  release_file(MAGASIN);

  // The window works on a copy of all 1000 ticks. TMAG is written only after Ok, so Cancel or
  // closing the window leaves it untouched.
  std::vector<uint8_t> ticks(TMAG, TMAG + kSelectionSize);
  WindowSpec spec{"L_SEL_MAG", cp("Sélection des magasins"), "main1.ico", {}};
  spec.controls = {
      {.id = LIST,
       .name = "LIST",
       .kind = ControlKind::kList,
       .format = "40L(2)|MI~Code~@n3@80L(2)|M~Nom~@s20@80L(2)|M~Ville~@s24@",
       .icons = {"~check.ico"},
       .alert_keys = {KeyCode::kSpace, KeyCode::kMouseLeft2}},
      {.id = TOGGLE, .name = "TOGGLE", .kind = ControlKind::kButton, .text = "&Cocher"},
      {.id = ALL, .name = "ALL", .kind = ControlKind::kButton, .text = "&Tous"},
      {.id = NONE, .name = "NONE", .kind = ControlKind::kButton, .text = "&Aucun"},
      {.id = OKBUTTON, .name = "OKBUTTON", .kind = ControlKind::kButton, .text = "&Ok", .icon = "Ok_petit.ico"},
      {.id = CANCELBUTTON,
       .name = "CANCELBUTTON",
       .kind = ControlKind::kButton,
       .text = "&Annuler",
       .icon = "ANNUL.ICO"},
  };
  Window window(std::move(spec));
  // Rebuilds every row from stores and ticks. The code column carries 1 for a ticked store and 0
  // otherwise, beside the list's single check icon.
  auto rows = [&] {
    std::vector<ListRow> out;
    for (const Store& s : stores) {
      bool on = ticks[s.code] != 0;
      out.push_back({{std::to_string(s.code), on ? 1 : 0}, {s.name}, {s.city}});
    }
    return out;
  };
  // The list's selection is 1-based. A row of 0 or past the end, as when nothing is selected,
  // changes nothing. For example, row 3 flips the tick of stores[2].code.
  auto toggle_selected = [&] {
    int row = window.control(LIST).selected;
    if (row < 1 || row > int(stores.size())) return;
    uint8_t& t = ticks[stores[row - 1].code];
    t = t ? 0 : 1;
    window.set_rows(LIST, rows());
  };
  window.open();
  window.set_rows(LIST, rows());
  bool confirmed = false;
  while (window.accept()) {
    // Space or a double click on the list toggles, like the Cocher button. Any other event that is
    // not an acceptance is skipped.
    if (window.event() == Event::kAlertKey && window.field() == LIST) toggle_selected();
    if (window.event() != Event::kAccepted) continue;
    switch (window.field()) {
      case TOGGLE:
        toggle_selected();
        break;
      case ALL:
        // Ticks only the listed stores; codes that are not listed keep the ticks they came with.
        for (const Store& s : stores) ticks[s.code] = 1;
        window.set_rows(LIST, rows());
        break;
      case NONE:
        // None means none: a store not listed (created since, or gone from MAGASIN) must
        // not stay ticked and be exported without anyone choosing it.
        std::fill(ticks.begin(), ticks.end(), 0);
        window.set_rows(LIST, rows());
        break;
      case OKBUTTON:
        confirmed = true;
        // Closing ends the accept loop; confirmed then decides the copy back into TMAG.
        window.post(Event::kCloseWindow);
        break;
      case CANCELBUTTON:
        window.post(Event::kCloseWindow);
        break;
    }
  }
  window.close();
  if (confirmed) std::copy(ticks.begin(), ticks.end(), TMAG);
}

// Reads every sub-family in code order and keeps each record's position, so that the chosen row
// can be fetched back into the RFS buffer.
void LS_RFS() {
  enum { LIST = 1, SELECTBUTTON, CANCELBUTTON };
  use_file(SOUS_FAMILLE);
  // The code already in the buffer on entry, used to preselect the first code not below it.
  std::string start(RFS.CODE_RFS.clipped());
  std::vector<Position> positions;
  std::vector<ListRow> rows;
  int first_not_below = 0;
  SOUS_FAMILLE.set(RFS_K_CODE_RFS);
  for (SOUS_FAMILLE.next(); ERRORCODE() == 0; SOUS_FAMILLE.next()) {
    positions.push_back(SOUS_FAMILLE.position(RFS_K_CODE_RFS));
    rows.push_back({{std::string(RFS.CODE_RFS.clipped())}, {std::string(RFS.LIBELLE.clipped())}});
    // A 1-based row number, where 0 means no code reaches start. With codes A, C and E and a start
    // of B, it is 2. Empty lists select 0, and otherwise row 1.
    if (first_not_below == 0 && RFS.CODE_RFS.clipped() >= std::string_view(start)) first_not_below = int(rows.size());
  }
  WindowSpec spec{"LS_RFS", cp("Sélection d'une sous-famille"), "main1.ico", {}};
  spec.controls = {
      {.id = LIST,
       .name = "LIST",
       .kind = ControlKind::kList,
       .format = "30L(2)|M~Code~@s3@120L(2)|M~Libellé~@s30@",
       .rows = rows,
       .selected = first_not_below ? first_not_below : (rows.empty() ? 0 : 1),
       .alert_keys = {KeyCode::kEnter, KeyCode::kMouseLeft2}},
      {.id = SELECTBUTTON, .name = "SELECTBUTTON", .kind = ControlKind::kButton, .text = "&Choisir"},
      {.id = CANCELBUTTON,
       .name = "CANCELBUTTON",
       .kind = ControlKind::kButton,
       .text = "&Annuler",
       .icon = "ANNUL.ICO"},
  };
  // Converted after the spec is built, since the format holds the accented "Libellé".
  spec.controls[0].format = cp(spec.controls[0].format);
  Window window(std::move(spec));
  // Stays cancelled unless a chosen row is fetched again without error. Cancel, closing the window
  // and a failed reget all report kRequestCancelled.
  int32_t response = kRequestCancelled;
  window.open();
  while (window.accept()) {
    bool chosen = (window.event() == Event::kAccepted && window.field() == SELECTBUTTON) ||
                  (window.event() == Event::kAlertKey && window.field() == LIST);
    if (chosen) {
      int row = window.control(LIST).selected;
      if (row >= 1 && row <= int(positions.size())) {
        SOUS_FAMILLE.reget(positions[row - 1]);
        if (ERRORCODE() == 0) response = kRequestCompleted;
      }
      window.post(Event::kCloseWindow);
    } else if (window.event() == Event::kAccepted && window.field() == CANCELBUTTON) {
      window.post(Event::kCloseWindow);
    }
  }
  window.close();
  // Released only after the reget, so the chosen record is read while the file is still in use.
  release_file(SOUS_FAMILLE);
  GlobalResponse = response;
}

}  // namespace host
