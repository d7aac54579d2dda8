// The store mapping editor "- Saisie d'une liste -": the pairs of a mapping string in an
// editable two-column list, written back sorted on "&Ok".
#include <algorithm>
#include <string>
#include <vector>

#include "host/base/cp1252.h"
#include "host/base/text.h"
#include "host/library/data_library.h"
#include "host/runtime/ini.h"
#include "host/window/window.h"
#include "interchange/store_mapping.h"
#include "plugin/window_buttons.h"

namespace plugin {
namespace {

using namespace host;

constexpr const char* kSection = "SaisieList";
constexpr const char* kListVersion = "11061600";
constexpr const char* kDesignedFormat = "80L(2)|M*~Code Zabo~@s20@80L(2)|M*~Code Fourn~@s40@";
constexpr int32_t kOddRowColour = 0xFEE2C9;  // red 201, green 226, blue 254
constexpr size_t kCapacity = 1000;

enum Controls { PANEL1 = 1, GROUP1, PLIST, VDC_BUTTON_B2, OKBUTTON, CANCELBUTTON, BRW2_EDIT };

// One row of the list (queue QLIST) with the colours of its two columns.
struct QListRow {
  Text<20> CODEZABO;
  Text<40> CODEFOURN;
  int32_t background = -1;
};

WindowSpec editor_spec() {
  WindowSpec spec{"SaisieList", "- Saisie d'une liste -", "main1.ico", {}};
  spec.controls = {
      {.id = PANEL1, .kind = ControlKind::kPanel},
      {.id = GROUP1, .kind = ControlKind::kGroup},
      {.id = PLIST, .name = "PLIST", .kind = ControlKind::kList, .format = kDesignedFormat},
      {.id = VDC_BUTTON_B2, .kind = ControlKind::kButton},
      ok_button(OKBUTTON),
      cancel_button(CANCELBUTTON),
  };
  spec.width = 300;
  spec.height = 260;
  return spec;
}

// SAISIELIST's window: its methods are the opening, the edit field over a cell
// (BRW2::ACTIVE_SAISI, BRW2::SAVE_LISTE), the keys, the writing back and the closing.
class MappingEditor {
 public:
  explicit MappingEditor(std::string& PCHAINE);
  void run();

 private:
  void open();
  void handle_event();
  void show_list();
  void CONTROL_COULEUR(size_t row);
  void sort_list();
  bool editing() { return !window_.control(BRW2_EDIT).hidden; }
  void ACTIVE_SAISI();
  void SAVE_LISTE();
  void edit_at(int row, int column);
  void new_selection();
  void accepted();
  void write_back();
  void edit_key();
  void list_key();
  void restore_columns() { window_.set_format(PLIST, BRW1_FORMAT); }
  void close();

  std::string& PCHAINE;
  std::vector<QListRow> QLIST;
  std::string CHAINE;
  int TEST = 0;
  std::string BRW1_FORMAT;
  int BRW2_COLUMN = 0;
  int BRW2_SAUVLIGNE = 0;
  std::string edit_value_;  // what the edit field over the cell holds
  Window window_;
};

MappingEditor::MappingEditor(std::string& PCHAINE) : PCHAINE(PCHAINE), window_(editor_spec()) {
  window_.controls().push_back({.id = BRW2_EDIT,
                                .name = "EDIT",
                                .kind = ControlKind::kEntry,
                                .picture = "@s20",
                                .value = edit_value_,
                                .hidden = true,
                                .alert_keys = {KeyCode::kEnter, KeyCode::kDown, KeyCode::kUp, KeyCode::kRight,
                                               KeyCode::kLeft, KeyCode::kTab, KeyCode::kShiftTab, KeyCode::kEscape}});
}

void MappingEditor::run() {
  open();
  while (window_.accept()) handle_event();
  close();
}

// Opening 1 to 5.
void MappingEditor::open() {
  window_.open();
  INIRestoreWindow(kSection, kIniFile);
  BRW1_FORMAT = window_.control(PLIST).format;
  if (GETINI(kSection, "BRW1::SAVE", "0", kIniFile) == "1" &&
      GETINI(kSection, "BRW1::VER", "", kIniFile) == kListVersion)
    window_.set_format(PLIST, GETINI(kSection, "BRW1::FORMAT", "", kIniFile));
  window_.control(PLIST).alert_keys = {KeyCode::kCtrlF5, KeyCode::kMouseRight, KeyCode::kMouseLeft2, KeyCode::kInsert};
  for (auto& [zabo, fourn] : parse_mapping(PCHAINE, 59)) {
    QListRow r;
    r.CODEZABO = zabo;
    r.CODEFOURN = fourn;
    QLIST.push_back(r);
  }
  if (QLIST.empty()) QLIST.push_back(QListRow{});
  sort_list();
  for (size_t row = 1; row <= QLIST.size(); ++row) CONTROL_COULEUR(row);
  show_list();
  window_.set_text(GROUP1, "Mappage des magasins");
}

void MappingEditor::handle_event() {
  switch (window_.event()) {
    case Event::kOpenWindow:
      // Opening 6: editing starts in the first cell.
      edit_at(1, 1);
      break;
    case Event::kNewSelection:
      new_selection();
      break;
    case Event::kAccepted:
      accepted();
      break;
    case Event::kAlertKey:
      if (window_.field() == BRW2_EDIT)
        edit_key();
      else if (window_.field() == PLIST)
        list_key();
      break;
    default:
      break;
  }
}

// The list as shown: both columns, coloured per row.
void MappingEditor::show_list() {
  std::vector<ListRow> rows;
  for (const QListRow& r : QLIST)
    rows.push_back({ListCell{std::string(r.CODEZABO.clipped()), 0, -1, r.background, -1, -1},
                    ListCell{std::string(r.CODEFOURN.clipped()), 0, -1, r.background, -1, -1}});
  window_.set_rows(PLIST, std::move(rows));
}

// Odd rows light blue, even rows the list's colours.
void MappingEditor::CONTROL_COULEUR(size_t row) { QLIST[row - 1].background = row % 2 == 1 ? kOddRowColour : -1; }

void MappingEditor::sort_list() {
  std::stable_sort(QLIST.begin(), QLIST.end(), [](const QListRow& a, const QListRow& b) {
    if (a.CODEZABO.view() != b.CODEZABO.view()) return a.CODEZABO.view() < b.CODEZABO.view();
    return a.CODEFOURN.view() < b.CODEFOURN.view();
  });
}

// The edit field over a cell of the selected row.
void MappingEditor::ACTIVE_SAISI() {
  int row = window_.control(PLIST).selected;
  if (row < 1 || row > int(QLIST.size())) return;
  if (BRW2_COLUMN != 1 && BRW2_COLUMN != 2) return;
  Control& edit = window_.control(BRW2_EDIT);
  edit.picture = BRW2_COLUMN == 1 ? "@s20" : "@s40";
  edit.over_list = PLIST;
  edit.over_column = BRW2_COLUMN;
  const QListRow& r = QLIST[row - 1];
  edit_value_ = std::string(BRW2_COLUMN == 1 ? r.CODEZABO.clipped() : r.CODEFOURN.clipped());
  BRW2_SAUVLIGNE = row;
  window_.hide(BRW2_EDIT, false);
  window_.display(BRW2_EDIT);
}

// The edit field's value into its cell.
void MappingEditor::SAVE_LISTE() {
  if (!editing() || BRW2_SAUVLIGNE < 1 || BRW2_SAUVLIGNE > int(QLIST.size())) return;
  QListRow& r = QLIST[BRW2_SAUVLIGNE - 1];
  if (BRW2_COLUMN == 1)
    r.CODEZABO = edit_value_;
  else
    r.CODEFOURN = edit_value_;
  // Typing into the last row's second column opens a new row below it.
  if (BRW2_SAUVLIGNE == int(QLIST.size()) && BRW2_COLUMN == 2) {
    QLIST.push_back(QListRow{});
    CONTROL_COULEUR(QLIST.size());
  }
  window_.hide(BRW2_EDIT, true);
  show_list();
}

void MappingEditor::edit_at(int row, int column) {
  BRW2_COLUMN = column;
  window_.select_row(PLIST, row);
  ACTIVE_SAISI();
}

void MappingEditor::new_selection() {
  if (window_.field() != PLIST) return;
  SAVE_LISTE();  // the edit field left its cell
  // A click opens the cell of the column under the mouse.
  if (int clicked = window_.control(PLIST).clicked_column; clicked == 1 || clicked == 2) BRW2_COLUMN = clicked;
  ACTIVE_SAISI();
}

void MappingEditor::accepted() {
  if (window_.field() == BRW2_EDIT) {
    SAVE_LISTE();
  } else if (window_.field() == OKBUTTON) {
    SAVE_LISTE();  // what was typed in the cell counts
    write_back();
  } else if (window_.field() == CANCELBUTTON) {
    window_.post(Event::kCloseWindow);
  }
}

// Writing back: the complete pairs, sorted, into PCHAINE. A list that does not fit keeps
// the window open with the user's rows.
void MappingEditor::write_back() {
  sort_list();
  CHAINE.clear();
  TEST = 0;
  for (const QListRow& r : QLIST) {
    if (r.CODEZABO.blank() || r.CODEFOURN.blank()) continue;
    if (CHAINE.size() + r.CODEZABO.clipped().size() + r.CODEFOURN.clipped().size() + 2 > kCapacity) {
      MESSAGE("Erreur liste tros longue");
      TEST = 1;
      break;
    }
    CHAINE += "\t" + upper(r.CODEZABO.clipped()) + "\t" + std::string(r.CODEFOURN.clipped());
  }
  if (!CHAINE.empty()) CHAINE = std::string(strip_leading(std::string_view(CHAINE).substr(1)));
  if (TEST == 0) {
    PCHAINE = CHAINE;
    window_.post(Event::kCloseWindow);
  } else {
    show_list();
  }
}

// A key in the edit field: Escape leaves the cell being edited, what was typed in it
// undone (the next Escape closes the list); the others move to a neighbouring cell.
void MappingEditor::edit_key() {
  if (window_.keycode() == KeyCode::kEscape) {
    window_.hide(BRW2_EDIT, true);
    show_list();
    return;
  }
  int row = BRW2_SAUVLIGNE;
  int column = BRW2_COLUMN;
  SAVE_LISTE();
  int rows = int(QLIST.size());
  switch (window_.keycode()) {
    case KeyCode::kEnter:
      break;
    case KeyCode::kTab:
    case KeyCode::kRight:
      if (column == 1)
        edit_at(row, 2);
      else
        edit_at(row < rows ? row + 1 : row, row < rows ? 1 : 2);
      break;
    case KeyCode::kShiftTab:
    case KeyCode::kLeft:
      if (column == 2)
        edit_at(row, 1);
      else
        edit_at(row > 1 ? row - 1 : row, row > 1 ? 2 : 1);
      break;
    case KeyCode::kUp:
      edit_at(row > 1 ? row - 1 : row, column);
      break;
    case KeyCode::kDown:
      edit_at(row < rows ? row + 1 : row, column);
      break;
    default:
      break;
  }
}

void MappingEditor::list_key() {
  switch (window_.keycode()) {
    case KeyCode::kInsert:
      // The column last edited, or the first.
      if (BRW2_COLUMN != 1 && BRW2_COLUMN != 2) BRW2_COLUMN = 1;
      ACTIVE_SAISI();
      break;
    case KeyCode::kMouseRight:
      if (POPUP("Restaurer les tailles des colonnes") == 1) restore_columns();
      break;
    case KeyCode::kCtrlF5:
      restore_columns();
      break;
    default:
      break;  // the left double click does nothing
  }
}

// Closing.
void MappingEditor::close() {
  PUTINI(kSection, "BRW1::VER", kListVersion, kIniFile);
  PUTINI(kSection, "BRW1::FORMAT", window_.control(PLIST).format, kIniFile);
  PUTINI(kSection, "BRW1::SAVE", "1", kIniFile);
  INISaveWindow(kSection, kIniFile);
  window_.close();
}

}  // namespace

void SAISIELIST(std::string& PCHAINE) { MappingEditor(PCHAINE).run(); }

}  // namespace plugin
