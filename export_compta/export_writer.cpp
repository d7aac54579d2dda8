// EXPORTADD, the writer of one sales day (DayWriter, its steps and its routine RB),
// FORMATEX and the CSV field and banking formats.
#include "export_compta/export_writer.h"

#include <cmath>
#include <initializer_list>
#include <unordered_map>

#include "export_compta/checksum.h"
#include "host/base/error_state.h"
#include "host/base/picture.h"
#include "host/library/data_library.h"
#include "host/runtime/text_file.h"
#include "host/store/records.h"

namespace plugin {
namespace {

using namespace host;

// A code text of the host data library read as a number; a text that is not a number
// gives 0.
int64_t code_number(std::string_view text) {
  text = clip(strip_leading(text));
  if (text.empty() || text.size() > 18) return 0;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v;
}

// A member's name or first name: its control characters blanked first, then its trailing
// blanks dropped, so that a name ending in a line break ends where its letters do.
std::string name_field(std::string_view field) { return csv_field(clip(blank_controls(field))); }

// An amount in hundredths, as a signed 32-bit value.
int32_t hundredths(int64_t units) { return static_cast<int32_t>(units); }

// EXPORTADD's run over the day in the ENTVTE buffer: its methods are the steps (the walk
// of the tickets till by till, a ticket's lines, the till banking RB, the control values).
class DayWriter {
 public:
  DayWriter(uint32_t& CRCVALUE, uint32_t& LONGUEUR, uint8_t& TEST2, uint8_t PTYPE)
      : CRCVALUE(CRCVALUE), LONGUEUR(LONGUEUR), TEST2(TEST2), PTYPE(PTYPE) {}

  DayResult run();

 private:
  // Steps 2 to 5: the day's tickets in key order, till by till.
  void write_tickets();
  void write_ticket();
  void look_up_member();
  bool write_detail_lines();
  void write_payments();
  void RB();
  // Step 6 and the end of the day.
  DayResult end_of_day();
  DayResult record_control_values();

  void emit(const std::string& line);
  const std::string& article_codes();
  bool read_ok(const RecordFile& file, std::initializer_list<int> ordinary);
  // A walk's read ends the walk on 33 (no more records) and on anything else, which is a
  // failure of the day; a lookup's 35 (not found) and 37 (file not open) are ordinary.
  bool walk_read(const RecordFile& file) { return read_ok(file, {kRecordNotAvailable}); }
  bool lookup(const RecordFile& file) { return read_ok(file, {kRecordNotFound, kFileNotOpen}); }
  void remember_write_failure();

  uint32_t& CRCVALUE;
  uint32_t& LONGUEUR;
  uint8_t& TEST2;
  const uint8_t PTYPE;
  uint8_t TEST = 0;
  int32_t OLDCAISSE = -1;
  int32_t TEMPR = 0;
  // The first failed write of the day's lines to the export file, if any.
  bool write_failed_ = false;
  int write_error_ = 0;
  std::string write_error_text_;
  // The first read of the day that failed otherwise than by finding nothing.
  bool read_failed_ = false;
  int read_error_ = 0;
  std::string read_error_text_;
  const char* read_error_file_ = "";
  // The article of each bar code met in the day, as its lookups left the EANART and
  // ARTICLE buffers, with the two codes of its lines: a day sells the same articles many
  // times, and nothing writes those files during the call.
  struct ArticleCodes {
    EanartRecord e_art;
    ArticleRecord art;
    std::string codes;
  };
  std::unordered_map<int64_t, ArticleCodes> articles_;
};

DayResult DayWriter::run() {
  // Step 1.
  CRCVALUE = 0;
  LONGUEUR = 0;
  write_tickets();
  return end_of_day();
}

void DayWriter::write_tickets() {
  DEB.NO_ENT = EV.NO_ENT;
  DEB.CAISSE = 0;
  DEB.NO_TICKET = 0;
  DEBIT.set_from(DEB_K_ENT_CAI_DEB);
  while (true) {
    // Step 3.
    DEBIT.next();
    if (!walk_read(DEBIT) || DEB.NO_ENT != EV.NO_ENT) {
      if (OLDCAISSE != -1 && !read_failed_) RB();
      return;
    }
    // Step 4.1.
    if (OLDCAISSE != -1 && OLDCAISSE != DEB.CAISSE) RB();
    OLDCAISSE = DEB.CAISSE;
    write_ticket();
    if (read_failed_) return;
  }
}

// Step 4.2 to 4.8: one ticket with its detail lines, change and payments.
void DayWriter::write_ticket() {
  TEST2 = 1;
  if (TEST == 0) {
    emit("E;" + FORMAT(EV.DATE_ENT, "@d12") + ";" + FORMAT(EV.CODE_MAG, "@n03"));
    TEST = 1;
  }
  look_up_member();
  emit("D;" + FORMAT(DEB.CAISSE, "@n02") + ";" + FORMAT(DEB.NO_TICKET, "@n010") + ";" +
       std::to_string(MEM.NO_CARTE.units) + ";" + name_field(MEM.NOM.view()) + ";" + name_field(MEM.PRENOM.view()));
  if (!write_detail_lines()) return;
  // Step 4.7: change given, written with its sign reversed.
  if (DEB.RENDU.units != 0) {
    TEMPR = static_cast<int32_t>(-DEB.RENDU.units);
    emit("R;RE ;" + FORMATEX(TEMPR, "@n-010"));
  }
  write_payments();
}

// Step 4.4: the ticket's member.
void DayWriter::look_up_member() {
  if (DEB.NO_CLIENT == 0) return MEMBRE.clear();
  MEM.NO_CLIENT = static_cast<int32_t>(DEB.NO_CLIENT);
  MEM.NO_MEMBRE = DEB.NO_MEMBRE;
  MEMBRE.get(MEM_K_CLIENT_MEMBRE);
  if (!lookup(MEMBRE)) MEMBRE.clear();
}

// Step 4.6: the ticket's detail lines; false when a read failed.
bool DayWriter::write_detail_lines() {
  DVT.NO_DEBIT = DEB.NO_DEBIT;
  DETVTE.set_from(DVT_K_NO_DEB);
  for (DETVTE.next(); walk_read(DETVTE) && DVT.NO_DEBIT == DEB.NO_DEBIT; DETVTE.next())
    emit("A;" + FORMATEX(DVT.QTE, "@n-06") + ";" + FORMATEX(hundredths(DVT.PV.units), "@n-010") + ";" +
         FORMATEX(hundredths(DVT.PVT.units), "@n-010") + ";" + article_codes() + ";" + csv_field(DVT.CODE_RFS.view()) +
         ";" + FORMAT(DVT.HEURE, "@t4"));
  return !read_failed_;
}

// The supplier and internal codes of the line's article, looked up once per bar code.
const std::string& DayWriter::article_codes() {
  auto known = articles_.find(DVT.CODE_EAN.units);
  if (known != articles_.end()) {
    E_ART = known->second.e_art;
    ART = known->second.art;
    return known->second.codes;
  }
  E_ART.EAN13 = DVT.CODE_EAN;
  EANART.get(E_ART_K_EAN13);
  if (!lookup(EANART)) EANART.clear();
  ART.TAILLE = E_ART.TAILLE;
  ART.NO_CRITMOD = E_ART.NO_CRITMOD;
  ARTICLE.get(ART_K_CRIT_TAI);
  if (!lookup(ARTICLE)) ARTICLE.clear();
  std::string codes = FORMAT(code_number(GENCODZABO(ART.NO_CRITMOD, ART.TAILLE)), "@n013") + ";" +
                      FORMAT(code_number(EANZABO(ART.NO_CRITMOD, ART.TAILLE)), "@n013");
  return articles_.emplace(DVT.CODE_EAN.units, ArticleCodes{E_ART, ART, std::move(codes)}).first->second.codes;
}

// Step 4.8: the payments, pair by pair.
void DayWriter::write_payments() {
  const struct {
    const Text<3>& type;
    int64_t amount;
  } payments[] = {{DEB.TYPE_REG1, DEB.MONTANT1.units},
                  {DEB.TYPE_REG2, DEB.MONTANT2.units},
                  {DEB.TYPE_REG3, DEB.MONTANT3.units},
                  {DEB.TYPE_REG4, DEB.MONTANT4.units}};
  for (const auto& p : payments)
    if (p.amount != 0) emit("R;" + csv_field(p.type.view()) + ";" + FORMATEX(hundredths(p.amount), "@n-010"));
}

// The till banking line of the till just finished.
void DayWriter::RB() {
  BAN.NO_ENT = static_cast<int32_t>(EV.NO_ENT);
  BAN.CAISSE = static_cast<uint8_t>(OLDCAISSE);
  BANK.get(BAN_k_ENT_CAI);
  if (!lookup(BANK)) return;
  emit("B;RB ;" + banking_amount(BAN.MONTANT));
}

DayResult DayWriter::end_of_day() {
  if (read_failed_) {
    set_error(read_error_, read_error_text_);
    return {DayResult::kNotRead, read_error_file_};
  }
  if (PTYPE != 0) return {DayResult::kDone};
  // The day is recorded only once every line of it is on the disk.
  if (!write_failed_) {
    FICHIER_ASCII.flush();
    if (ERRORCODE() != 0) remember_write_failure();
  }
  if (write_failed_) {
    set_error(write_error_, write_error_text_);
    return {DayResult::kNotWritten};
  }
  return record_control_values();
}

// Step 6: the day's control values. A day whose values are not recorded would read "not
// exported" and go out again.
DayResult DayWriter::record_control_values() {
  EX.NO_ENT = EV.NO_ENT;
  CONTROLEXPORT.get(EX_K_NO_ENT);
  if (ERRORCODE() != 0 && ERRORCODE() != kRecordNotFound) return {DayResult::kNotRecorded};
  DayResult done{DayResult::kDone};
  if (ERRORCODE() != 0) {
    CONTROLEXPORT.clear();
    EX.NO_ENT = EV.NO_ENT;
    EX.CRC32 = CRCVALUE;
    EX.LONGUEUR = LONGUEUR;
    CONTROLEXPORT.add();
  } else {
    done.had_record = true;
    done.previous_crc = EX.CRC32;
    done.previous_length = EX.LONGUEUR;
    EX.CRC32 = CRCVALUE;
    EX.LONGUEUR = LONGUEUR;
    CONTROLEXPORT.put();
  }
  if (ERRORCODE() != 0) return {DayResult::kNotRecorded};
  return done;
}

// Emits one line: checksum and length over the line as written, then (PTYPE 0) the line
// into the export file.
void DayWriter::emit(const std::string& line) {
  CRCVALUE = DONNEECRC32(CRCVALUE, line);
  LONGUEUR += static_cast<uint32_t>(clip(line).size());
  if (PTYPE != 0) return;
  ASCII.RECORD = line;
  if (write_failed_) return;
  FICHIER_ASCII.add();
  if (ERRORCODE() != 0) remember_write_failure();
}

bool DayWriter::read_ok(const RecordFile& file, std::initializer_list<int> ordinary) {
  int code = ERRORCODE();
  if (code == 0) return true;
  for (int c : ordinary)
    if (code == c) return false;
  if (!read_failed_) {
    read_failed_ = true;
    read_error_ = code;
    read_error_text_ = ERROR();
    read_error_file_ = file.name();
  }
  return false;
}

void DayWriter::remember_write_failure() {
  if (write_failed_) return;
  write_failed_ = true;
  write_error_ = ERRORCODE();
  write_error_text_ = ERROR();
}

}  // namespace

std::string FORMATEX(int32_t NUM, std::string_view F) {
  std::string result = pad(FORMAT(NUM, F), 20);
  if (result[0] == ' ') result[0] = '0';
  return std::string(clip(result));
}

std::string csv_field(std::string_view raw) {
  std::string text = blank_controls(raw);
  if (text.find_first_of(";\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string banking_amount(double MONTANT) {
  // Rounded to the nearest hundredth: 0.29 is held as 0.28999..., and must give 29. The
  // value is kept in 64 bits: a banking beyond the field is never wrapped into another
  // amount.
  double hundredths = std::round(MONTANT * 100.0);
  if (!(std::fabs(hundredths) < 1e15)) return std::string(10, '#');
  std::string result = pad(FORMAT(static_cast<int64_t>(hundredths), "@n-010"), 20);
  if (result[0] == ' ') result[0] = '0';
  return std::string(clip(result));
}

DayResult EXPORTADD(uint32_t& CRCVALUE, uint32_t& LONGUEUR, uint8_t& TEST2, uint8_t PTYPE) {
  return DayWriter(CRCVALUE, LONGUEUR, TEST2, PTYPE).run();
}

}  // namespace plugin
