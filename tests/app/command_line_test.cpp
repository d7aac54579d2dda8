// The command line as scripts use it: exit codes, refusals before a run, JSON results,
// settings left alone, a dry run that changes nothing, the help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "app/run_journal.h"
#include "app/run_report.h"
#include "host/store/record_file.h"
#include "tests/app/run_program.h"
#include "tests/damaged_database.h"
#include "tests/export_compta/sales_day_fixture.h"
#include "tests/other_workstation.h"
#include "tests/temp_office.h"

namespace {

using nlohmann::json;

using testing_support::Result;

// zabowin with today fixed; standard error kept apart from the output.
Result zabowin(const std::string& args, const std::string& now = "2010-06-06T09:30:15") {
  return testing_support::run_program("ZABOWIN_NOW=" + now + " " + testing_support::build_dir() + "/zabowin " + args,
                                      true);
}

class CommandLine : public testing_support::TempOffice {
 protected:
  // The accounting fixture's days (store 12, complete; store 15, incomplete), store 1000.
  void SetUp() override {
    TempOffice::SetUp();
    ASSERT_EQ(zabowin("-C office init").status, 0);
    json day = json::parse(testing_support::kSalesDayJson);
    day["ENTVTE"].push_back({{"NO_ENT", 3}, {"DATE_ENT", "2010-06-04"}, {"CODE_MAG", 15}, {"ETAT", 1}});
    day["ENTVTE"].push_back({{"NO_ENT", 4}, {"DATE_ENT", "2010-06-03"}, {"CODE_MAG", 1000}, {"ETAT", 2}});
    day["MAGASIN"].push_back({{"CODE_MAG", 1000}, {"NOM", "Grand"}});
    day["SOUS_FAMILLE"] = json::array({{{"CODE_RFS", "12"}}});
    std::ofstream("day.json") << day.dump();
    ASSERT_EQ(zabowin("-C office load day.json").status, 0);
    std::filesystem::create_directory("out");
  }
  std::string file(const std::string& path) { return read_file(path); }
};

TEST_F(CommandLine, RefusalsBeforeARunExitWithTwoAndSayWhy) {
  const struct {
    const char* args;
    const char* says;
  } cases[] = {
      {"-C office import missing.txt", "import: cannot read"},
      {"-C office export-accounting --from 05/06/10 --to 04/06/2010",
       "--from 05/06/2010 comes after --to 04/06/2010: no day lies between"},
      {"-C office status --from 10/12/026", "--from: not a date (dd/mm/yyyy, dd/mm/yy or yyyy-mm-dd): 10/12/026"},
      {"-C office status --stores 999", "store 999 is not a store of this head office"},
      {"-C office export-dxr --id ABCDEFGHI --company S2K", "--id 'ABCDEFGHI': from 1 to 8 characters"},
      {"-C office export-dxr --id F1 --company ''", "--company '': from 1 to 6 characters"},
      {"-C office export-dxr --id ../x --company S2K", "must not hold / \\ .. or control characters"},
      {"-C nowhere status", "no head office in nowhere: run zabowin -C nowhere init"},
      {"help nosuch", "no command nosuch"},
  };
  for (const auto& c : cases) {
    Result r = zabowin(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    // Asked for JSON, a refusal is one object too, whatever refused it (the command, its
    // options' parser, the folder).
    Result j = zabowin(std::string(c.args) + " --json");
    EXPECT_EQ(j.status, 2) << c.args;
    json o = json::parse(j.out, nullptr, false);
    ASSERT_FALSE(o.is_discarded()) << c.args << "\n" << j.out;
    EXPECT_EQ(o["outcome"], "refused") << c.args;
    EXPECT_EQ(o["exit"], 2) << c.args;
    EXPECT_FALSE(o["error"].get<std::string>().empty()) << c.args;
    EXPECT_TRUE(o["days_exported"].empty() && o["errors"].empty() && o["log"].is_null()) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists("office/LOG")) << "no run was started";
}

// A fixed clock that cannot be read stops every command before it does anything: a
// replay must not silently run on today's date.
TEST_F(CommandLine, AFixedClockThatCannotBeReadIsRefused) {
  for (const char* bad : {"2010-06-06", "'2010-06-06 09:30:15'", "2010-06-31T09:30:15"}) {
    Result r = zabowin("-C office export-accounting --dir out", bad);
    EXPECT_EQ(r.status, 2) << bad;
    std::string shown = bad[0] == '\'' ? std::string(bad).substr(1, std::strlen(bad) - 2) : bad;
    EXPECT_EQ(r.err, "zabowin: ZABOWIN_NOW='" + shown +
                         "' is not a date and time: YYYY-MM-DDTHH:MM:SS expected (2010-06-06T09:30:15)\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists("office/LOG")) << "no run was started";
  EXPECT_EQ(zabowin("-C office status --summary", "").status, 0) << "empty is unset: the system's clock";
}

// Every relative path on the command line is read from the folder zabowin was started
// in, never from the data folder given with -C.
TEST_F(CommandLine, RelativePathsAreReadFromTheStartFolder) {
  std::filesystem::create_directories("here/out");
  std::ofstream("here/more.json") << R"({"MEMBRE": [{"NOM": "Noël", "NO_CLIENT": 7}]})";
  std::ofstream("here/close.txt") << "close\n";
  auto in_here = [](const std::string& args) {
    return testing_support::run_program("(cd here && ZABOWIN_NOW=2010-06-06T09:30:15 " + testing_support::build_dir() +
                                            "/zabowin -C ../office " + args + ")",
                                        true);
  };
  const struct {
    std::string args;
    int status;
    const char* makes;  // in here/, or nullptr
  } cases[] = {
      {"load more.json", 0, nullptr},
      {"open EXPORTVTEW --script close.txt", 0, nullptr},
      {"call CONTROLEXPORTVTE ctl-call.csv 12", 0, "ctl-call.csv"},  // the days of store 12
      {"control --file ctl.csv --stores 12", 0, nullptr},            // none left to export
      {"export-accounting --from 04/06/2010 --to 04/06/2010 --stores 12 --dir out", 0, "out/VTE20100606093015.CSV"},
      {"call EXPORTVENTE 2010-06-05 1 12 out 12=12", 0, "out/VTEN0001220100606093015.txt"},
      // Read and imported: the fixture's articles have no model criterion, a run with errors.
      {"import out/VTEN0001220100606093015.txt --rfs 12", 1, nullptr},
  };
  for (const auto& c : cases) {
    Result r = in_here(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    if (c.makes) {
      EXPECT_TRUE(std::filesystem::exists(std::string("here/") + c.makes)) << c.args;
    }
  }
  for (const char* elsewhere : {"office/out", "office/ctl.csv", "office/ctl-call.csv", "out/VTE20100606093015.CSV"})
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << elsewhere;
  Result missing = in_here("load nowhere.json");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot read " + (dir_ / "here/nowhere.json").string()), std::string::npos) << missing.err;
}

// The bash completion, run as bash runs it: file names with blanks come whole (the shell
// quotes them: compopt -o filenames), typed with a backslash or a quote too; store codes
// come from the head office named by -C, procedures and windows from the module.
TEST_F(CommandLine, TheCompletionQuotesFileNamesAndOffersStoresAndProcedures) {
  std::ofstream("ma vente du 5.txt") << "";
  std::filesystem::create_directory("ma sortie");
  ASSERT_EQ(zabowin("help --completion").status, 0);
  std::ofstream("complete.sh") << R"(source <("$1" help --completion)
compopt() { asked+=" $1 $2"; }
at() {
  COMP_WORDS=("$1" "${@:2}"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); asked=""
  _zabowin
  printf '%s|' "${COMPREPLY[@]}"; printf '%s\n' "$asked"
}
z=$1
at "$z" -C office import 'ma\ v'
at "$z" -C office import '"ma v'
at "$z" -C office import "'ma v"
at "$z" -C office import --rfs 12 'ma\ v'
at "$z" -C office export-accounting --dir ma
at "$z" -C office export-accounting --stores 12,1
at "$z" -C office control --stores ''
at "$z" call EXPORTV
at "$z" open EXPORTV
at "$z" -C office dump ENT
at "$z" -C office status --fr
at "$z" -C office status --from ''
)";
  Result r = testing_support::run_program("bash complete.sh " + testing_support::build_dir() + "/zabowin", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "ma vente du 5.txt| -o filenames\n"
            "ma vente du 5.txt| -o filenames\n"
            "ma vente du 5.txt| -o filenames\n"
            "ma vente du 5.txt| -o filenames\n"
            "ma sortie| -o filenames\n"
            "12,12|12,15|12,1000|\n"
            "12|15|1000|\n"
            "EXPORTVTEW|EXPORTVENTE|EXPORTVTESPORT2000|EXPORTVENTESPORT2000|\n"
            "EXPORTVTEW|EXPORTVTESPORT2000|\n"
            "ENTVTE|\n"
            "--from|\n"
            "|\n");
}

// An export that ended without recording its days (its commit failed, its file could
// not take its name) lists none of the days it logged on the way as exported.
TEST(RunReport, AnAbandonedExportListsNoDayAsExported) {
  std::vector<std::string> log = {
      "Exportation des ventes du 01/06/2010 au 30/06/2010 dans le fichier /out/VTE.CSV",
      "Exportation de la journée : 04/06/2010 Magasin : 12",
      "Exportation de la journée : 05/06/2010 Magasin : 12",
      "Erreur d'enregistrement des journées exportées : disk full",
  };
  EXPECT_EQ(app::log_facts(log)["days_exported"].size(), 2u) << "the last line is not the end of the run";
  log.push_back("Exportation abandonnée : aucune journée n'est enregistrée comme exportée");
  nlohmann::json facts = app::log_facts(log);
  EXPECT_TRUE(facts["days_exported"].empty());
  EXPECT_EQ(facts["errors"].size(), 1u);
}

// The facts of a run, read from its log lines as they come: what each kind of line
// says, and the sentence that tells it to a person.
TEST(RunFacts, EachLineTellsWhatTheRunDid) {
  app::RunFacts f;
  for (const char* line : {
           "Exportation des ventes",
           "Exportation de la journée : 04/06/2010 Magasin : 12",
           "Exportation de la journée : 05/06/2010 Magasin : 12",
           "Erreur exportation de la journée : 01/12/2010 Magasin : 17, la mise à jour n'est pas complète",
           "Attention : La jounée du 03/06/2010 du magasin : 9 a été modifié. Mais elle n'est pas ré-exportée.",
           "Erreur de lecture du fichier ENTVTE : malformed",
       })
    f.take(line);
  nlohmann::json j = f.to_json();
  EXPECT_EQ(j["days_exported"], nlohmann::json::parse(R"([{"date": "2010-06-04", "store": 12},
                                                          {"date": "2010-06-05", "store": 12}])"));
  EXPECT_EQ(j["days_refused"][0]["reason"], "la mise à jour n'est pas complète");
  EXPECT_EQ(j["days_changed"], nlohmann::json::parse(R"([{"date": "2010-06-03", "store": 9}])"));
  ASSERT_EQ(j["errors"].size(), 3u);
  EXPECT_EQ(j["errors"][1]["store"], 9);
  EXPECT_EQ(j["errors"][1]["date"], "2010-06-03");
  EXPECT_TRUE(j["errors"][2]["store"].is_null() && j["errors"][2]["date"].is_null());
  EXPECT_TRUE(j["import"].is_null());
  EXPECT_EQ(f.summary_fr(),
            "2 journées exportées, 1 refusée : 01/12 magasin 17 — la mise à jour n'est pas complète, 1 journée "
            "modifiée depuis son exportation : 03/06 magasin 9");

  app::RunFacts import;
  for (const char* line : {"Importation de : /in/VTEN00112.txt",
                           "Erreur ligne 3 : 2 colonnes au lieu de 26, la ligne "
                           "est ignorée"})
    import.take(line);
  EXPECT_EQ(import.import_file(), "/in/VTEN00112.txt");
  EXPECT_TRUE(import.to_json()["import"]["summary"].is_null()) << "nothing written yet";
  EXPECT_EQ(import.to_json()["import"]["refused_lines"][0]["line"], 3);
  EXPECT_EQ(import.summary_fr(), "Rien n'est enregistré, 1 ligne refusée");
}

// One table of runs, each told by every front from the same facts: the console's summary,
// the JSON object, the desk's summary sentence and the journal's title.
TEST(RunOutcome, EveryFrontTellsTheSameRun) {
  const struct {
    const char* command;
    std::vector<std::string> lines;
    bool dry_run;
    const char* console;  // a line of standard output
    size_t exported, refused, changed, errors;
    const char* desk;     // the summary box's sentence
    const char* journal;  // the journal's title and what the run covered
  } runs[] = {
      {"export-accounting",
       {"Exportation de la journée : 04/06/2010 Magasin : 12",
        "Erreur exportation de la journée : 05/06/2010 Magasin : 15, la mise à jour n'est pas complète"},
       false,
       "Sales days: 1 exported, 1 refused\n",
       1,
       1,
       0,
       1,
       "1 journée exportée, 1 refusée : 05/06 magasin 15 — la mise à jour n'est pas complète",
       "Exportation comptable — du 04/06/2010 au 05/06/2010, 2 magasins"},
      {"control",
       {"Attention : La jounée du 03/06/2010 du magasin : 9 a été modifié. Mais elle n'est pas ré-exportée."},
       false,
       "Sales days changed since their export: 1\n",
       0,
       0,
       1,
       1,
       "1 journée modifiée depuis son exportation : 03/06 magasin 9",
       "Contrôle des exportations comptables — le 03/06/2010, 1 magasin"},
      {"import",
       {"Importation de : /in/VTEN00112.txt",
        "Suppression du débit de la Vente du 04/06/2010 magasin 12 caisse 1 débit 7",
        "Bilan : 1 journées ajoutées ; débits : 2 ajoutés, 0 modifiés, 1 supprimés ; détails vente : 5 ajoutés, 0 "
        "modifiés, 0 supprimés ; articles : 3 compteurs de stock modifiés"},
       true,
       "Dry run: nothing was written; the import would have made these changes.\n",
       0,
       0,
       0,
       0,
       "1 journée ajoutée, 2 débits ajoutés, 5 détails ajoutés",
       "Essai d'importation de VTEN00112.txt (rien n'est enregistré)"},
      {"export-dxr", {"Fin du traitement : OK"}, false, "Outcome: ok\n", 0, 0, 0, 0, "", "Exportation DXR"},
  };
  for (const auto& r : runs) {
    app::RunFacts facts = app::facts_of_log(r.lines);
    json j = app::report_json(app::RunReport{r.command, 0, {}, {}, "", r.dry_run}, facts);
    EXPECT_EQ(j["days_exported"].size(), r.exported) << r.command;
    EXPECT_EQ(j["days_refused"].size(), r.refused) << r.command;
    EXPECT_EQ(j["days_changed"].size(), r.changed) << r.command;
    EXPECT_EQ(j["errors"].size(), r.errors) << r.command;
    EXPECT_EQ(j["import"].is_null(), std::string(r.command) != "import") << r.command;
    std::string desk = facts.summary_fr();
    if (!desk.empty()) desk[0] = char(std::tolower(static_cast<unsigned char>(desk[0])));
    EXPECT_EQ(desk, r.desk) << r.command;
    std::string covered = app::covered_days(facts);
    EXPECT_EQ(app::run_title(r.command, r.dry_run, facts.import_file()) + (covered.empty() ? "" : " — " + covered),
              r.journal);
    // The console, from a log of these lines.
    std::filesystem::path log = std::filesystem::temp_directory_path() /
                                ("run-outcome-" + std::to_string(::getpid()) + "-" + r.command + "_O.INF");
    {
      std::ofstream out(log);
      for (const std::string& line : r.lines) out << line << "\n";
    }
    testing::internal::CaptureStdout();
    app::print_report(app::RunReport{r.command, 0, {}, {}, log.string(), r.dry_run}, false);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(r.console), std::string::npos) << r.command << "\n" << console;
    for (const std::string& line : r.lines)
      if (line.rfind("Suppression", 0) == 0) {
        EXPECT_NE(console.find("log: " + line + "\n"), std::string::npos) << "what the import deleted\n" << console;
      }
    std::filesystem::remove(log);
    std::filesystem::remove(log.parent_path() /
                            ("." + log.filename().string().substr(0, log.filename().string().size() - 6) + ".run"));
  }
}

TEST_F(CommandLine, EveryRunCommandPrintsOneJsonObject) {
  Result accounting = zabowin("-C office export-accounting --from 04/06/2010 --to 05/06/2010 --dir out --json");
  EXPECT_EQ(accounting.status, 1);  // store 15's day is incomplete
  json a = json::parse(accounting.out);
  EXPECT_EQ(a["command"], "export-accounting");
  EXPECT_EQ(a["outcome"], "errors");
  ASSERT_EQ(a["files"].size(), 1u);
  EXPECT_EQ(a["files"][0]["lines"], testing_support::expected_day_lines().size() + 5);
  EXPECT_EQ(a["days_exported"], json::parse(R"([{"date": "2010-06-04", "store": 12},
                                                {"date": "2010-06-05", "store": 12}])"));
  ASSERT_EQ(a["days_refused"].size(), 1u);
  EXPECT_EQ(a["days_refused"][0]["store"], 15);
  // Every key is there, for every command; the errors name their day and store, and go
  // to standard error as the log says them.
  for (const char* key : {"command", "outcome", "exit", "error", "log", "messages", "files", "dry_run", "days_exported",
                          "days_refused", "days_changed", "errors", "import"})
    EXPECT_TRUE(a.contains(key)) << key;
  ASSERT_EQ(a["errors"].size(), 1u);
  EXPECT_EQ(a["errors"][0]["store"], 15);
  EXPECT_EQ(a["errors"][0]["date"], "2010-06-04");
  EXPECT_NE(accounting.err.find("log: Erreur exportation de la journée : 04/06/2010 Magasin : 15, la mise à jour "
                                "n'est pas complète"),
            std::string::npos)
      << accounting.err;

  json i = json::parse(zabowin("-C office export-interchange --date 05/06/2010 --days 2 --stores 12 --map 12=112 "
                               "--dir out --json")
                           .out);
  EXPECT_EQ(i["outcome"], "ok");
  ASSERT_EQ(i["files"].size(), 1u);
  EXPECT_NE(i["files"][0]["path"].get<std::string>().find("VTEN00112"), std::string::npos);

  json d = json::parse(
      zabowin("-C office export-dxr --id F1 --company S2K --date 05/06/2010 --days 2 --stores 12 --map 12=123 "
              "--dir out --json")
          .out);
  EXPECT_EQ(d["outcome"], "ok");
  EXPECT_EQ(d["files"].size(), 1u);

  json c = json::parse(zabowin("-C office control --file ctl.csv --stores 12 --json").out);
  EXPECT_EQ(c["command"], "control");
  EXPECT_EQ(c["outcome"], "ok");

  std::string vten = i["files"][0]["path"];
  Result imported = zabowin("-C office import " + vten + " --rfs 12 --json");
  json m = json::parse(imported.out);
  EXPECT_EQ(m["command"], "import");
  EXPECT_EQ(m["dry_run"], false);
  EXPECT_TRUE(m["import"]["summary"].is_object()) << imported.out;
}

TEST_F(CommandLine, OneOffOptionsLeaveTheSavedSettingsAlone) {
  ASSERT_EQ(zabowin("-C office export-interchange --date 05/06/2010 --stores 12 --map 12=112 --dir out --save").status,
            0);
  std::string saved = file("office/zabowin.ini");
  ASSERT_NE(saved.find("MappMag"), std::string::npos);
  for (const char* args : {"export-interchange --date 05/06/2010 --stores 12 --map 12=7 --dir out",
                           "export-accounting --from 04/06/2010 --to 04/06/2010 --stores 12 --skip-exported --dir out",
                           "status --stores 12", "control --file ctl.csv --stores 12"}) {
    zabowin(std::string("-C office ") + args);
    EXPECT_EQ(file("office/zabowin.ini"), saved) << args;
  }
}

// Settings that cannot be read back whole (here UTF-16) are never replaced by a save: the
// command exits 1 naming the file, which stays as it was.
TEST_F(CommandLine, ASaveNeverReplacesSettingsItCannotRead) {
  // On a server the folder's zabowin.ini names the head office: unreadable, the folder
  // holds none (exit 2), which another test proves.
  if (testing_support::OtherWorkstation().on_postgresql()) GTEST_SKIP() << "zabowin.ini names the server";
  const std::string utf16("\xFF\xFE[\0D\0a\0t\0a\0]\0\r\0\n\0", 16);
  std::ofstream("office/zabowin.ini", std::ios::binary) << utf16;
  std::ofstream("close.txt") << "close\n";
  std::string here = std::filesystem::current_path().string();
  for (const char* args : {"export-accounting --from 04/06/2010 --to 04/06/2010 --stores 12 --dir out --save",
                           "open EXPORTVTEW --script close.txt"}) {
    Result r = zabowin(std::string("-C office ") + args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.err;
    EXPECT_NE(r.err.find("zabowin: the settings were not saved: " + here +
                         "/office/zabowin.ini holds NUL bytes (UTF-16 or binary)"),
              std::string::npos)
        << args << "\n"
        << r.err;
    EXPECT_EQ(file("office/zabowin.ini"), utf16) << args;
  }
}

TEST_F(CommandLine, ADryRunListsWhatItWouldDeleteAndChangesNothing) {
  // Ticket 1 of store 12, till 1, on 5 June, then a ticket of till 2: ticket 2 of till 1
  // (stored) would be deleted by the group's clean-up.
  ASSERT_EQ(zabowin("-C office export-interchange --date 05/06/2010 --days 1 --stores 12 --map 12=12 --dir out --save")
                .status,
            0);
  std::ofstream("more.json") << R"({"DEBIT": [{"NO_DEBIT": 90, "NO_ENT": 2, "CAISSE": 1, "NO_TICKET": 2,
                                     "TYPE_REG1": "ESP", "MONTANT1": "5.00"}]})";
  ASSERT_EQ(zabowin("-C office load more.json").status, 0);
  std::string vten;
  for (const auto& e : std::filesystem::directory_iterator("out")) vten = e.path().string();
  std::ofstream(vten, std::ios::app) << "05/06/2010;00012;2;1;0;0;ESP;1;;0;;0;;0;0;0;0;0;0;;0;0;00:00:00;;;0\r\n";

  size_t tickets = json::parse(zabowin("-C office dump DEBIT").out).size();
  // The records as stored: every byte of zabowin.db, or every record the server keeps.
  auto records_now = [&] {
    if (!testing_support::on_postgresql()) return file("office/zabowin.db");
    std::string all;
    for (const host::RecordFile* table : host::RecordFile::all())
      all += zabowin(std::string("-C office dump ") + table->name()).out;
    return all;
  };
  std::string records = records_now(), settings = file("office/zabowin.ini");
  Result r = zabowin("-C office import " + std::filesystem::absolute(vten).string() + " --rfs 12 --dry-run --json");
  json m = json::parse(r.out);
  EXPECT_EQ(m["dry_run"], true);
  EXPECT_EQ(m["import"]["tickets_deleted"], json::parse(R"([{"date": "2010-06-05", "store": 12, "till": 1,
                                                             "ticket": 2}])"));
  EXPECT_EQ(m["import"]["summary"]["tickets"]["deleted"], 1);
  EXPECT_EQ(records_now(), records);
  EXPECT_EQ(file("office/zabowin.ini"), settings);
  EXPECT_EQ(json::parse(zabowin("-C office dump DEBIT").out).size(), tickets);  // ticket 2 still there
  // The sales update after the import (its own transaction) is taken back too.
  Result updated = zabowin("-C office import " + std::filesystem::absolute(vten).string() +
                           " --rfs 12 --no-stock --auto-update --dry-run --json");
  EXPECT_EQ(json::parse(updated.out)["dry_run"], true) << updated.out;
  EXPECT_EQ(records_now(), records);
}

TEST_F(CommandLine, StatusShowsEveryStoreCodeAsStored) {
  json days = json::parse(zabowin("-C office status --json").out);
  bool found = false;
  for (const json& d : days) found = found || (d["store"] == 1000 && d["date"] == "2010-06-03");
  EXPECT_TRUE(found) << days.dump();
  EXPECT_NE(zabowin("-C office status").out.find("1000  2010-06-03"), std::string::npos);
}

TEST_F(CommandLine, HelpFitsAHundredColumnsAndHasAnExamplePerCommand) {
  Result top = zabowin("--help");
  EXPECT_EQ(top.status, 0);
  std::istringstream lines(top.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
  for (const char* hidden : {"INT", "TEXT", "{false}", "no_ent", "(9, 1)"})
    EXPECT_EQ(top.out.find(hidden), std::string::npos) << hidden;
  for (const char* command : {"export-accounting", "import", "export-dxr", "status", "control", "logs"}) {
    Result help = zabowin(std::string("help ") + command);
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_NE(help.out.find("Example:\n  zabowin "), std::string::npos) << command;
    EXPECT_EQ(help.out, zabowin(std::string(command) + " --help").out) << command;
    std::istringstream text(help.out);
    for (std::string line; std::getline(text, line);) EXPECT_LE(line.size(), 100u) << command << ": " << line;
    for (const char* hidden : {"INT:", "TEXT:", "{false}", "no_ent"})
      EXPECT_EQ(help.out.find(hidden), std::string::npos) << command << " " << hidden;
  }
}

// The manual page's sections beside the commands: JSON, EXAMPLES (a quoted file name
// stays quoted in roff), ENVIRONMENT with the tests' knobs marked; --help lists the
// variables a person sets, not the knobs.
TEST_F(CommandLine, TheManualPageHasExamplesAndTheEnvironment) {
  std::string man = zabowin("help --man").out;
  for (const char* part : {".SH JSON\n", ".SH EXAMPLES\n", ".SH ENVIRONMENT\n", ".B ZABOWIN_NOW\n",
                           "import \\(dqVTEN00012 juin.txt\\(dq", "ZABOWIN_DB_TIMEOUT\nSeconds",
                           "instead of 10 and 15 (for the tests)", "read from the folder zabowin was started in"})
    EXPECT_NE(man.find(part), std::string::npos) << part;
  std::string help = zabowin("--help").out;
  EXPECT_NE(help.find("  ZABOWIN_NOW "), std::string::npos);
  EXPECT_EQ(help.find("ZABOWIN_DB_TIMEOUT"), std::string::npos);
}

// A read that fails ends dump and status with exit 1, naming the table and the reason,
// and nothing on standard output: never part of the records printed as the whole.
TEST_F(CommandLine, ReadsThatFailAreErrorsAndPrintNoPartialList) {
  if (testing_support::on_postgresql()) GTEST_SKIP() << "damages zabowin.db";
  // 2,000 exported days of store 12, so that ENTVTE and CONTROLE span many pages.
  json days = json::array(), exported = json::array();
  for (int d = 0; d < 2000; ++d) {
    days.push_back({{"NO_ENT", 100 + d}, {"DATE_ENT", 75000 + d}, {"CODE_MAG", 12}, {"ETAT", 2}});
    exported.push_back({{"NO_ENT", 100 + d}, {"CRC32", 0}, {"LONGUEUR", 0}});
  }
  std::ofstream("many.json") << json{{"ENTVTE", days}, {"CONTROLEXPORT", exported}}.dump();
  ASSERT_EQ(zabowin("-C office load many.json").status, 0);
  Result before = zabowin("-C office status --summary");
  ASSERT_EQ(before.status, 0) << before.err;
  ASSERT_NE(before.out.find("2000 x 0"), std::string::npos) << before.out;

  const struct {
    const char* damaged;  // the table damaged before the commands (each one more)
    const char* args;
    const char* says;
  } cases[] = {
      {"CONTROLE", "status", "message: Erreur de lecture du fichier CONTROLEXPORT : "},
      {"CONTROLE", "status --json", "message: Erreur de lecture du fichier CONTROLEXPORT : "},
      {"CONTROLE", "dump CONTROLEXPORT", "zabowin: cannot read CONTROLEXPORT (table CONTROLE): "},
      {"ENTVTE", "status --summary", "message: Erreur de lecture du fichier ENTVTE : "},
      {"ENTVTE", "dump ENTVTE", "zabowin: cannot read ENTVTE: "},
  };
  std::string damaged;
  for (const auto& c : cases) {
    if (damaged != c.damaged) {
      std::filesystem::current_path("office");
      testing_support::damage_middle_of(c.damaged);
      std::filesystem::current_path("..");
      damaged = c.damaged;
    }
    Result r = zabowin(std::string("-C office ") + c.args);
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.out;
    // No list; with --json, the one object that says the command failed and why.
    if (std::string(c.args).ends_with("--json")) {
      json failed = json::parse(r.out);
      EXPECT_EQ(failed["outcome"], "errors") << r.out;
      EXPECT_NE(failed["error"].get<std::string>().find("could not all be read"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.out, "") << c.args;
    }
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find("malformed"), std::string::npos) << c.args << "\n" << r.err;
  }
  // The tables left whole still read.
  EXPECT_EQ(zabowin("-C office dump MAGASIN").status, 0);
}

// A run whose log cannot be written does nothing and exits 1, saying which folder and
// why: no file, no record changed, no empty log passing for a success.
TEST_F(CommandLine, ARunThatCannotWriteItsLogDoesNothing) {
  Result made = zabowin("-C office export-interchange --date 05/06/2010 --days 2 --stores 12 --map 12=112 --dir out");
  ASSERT_EQ(made.status, 0) << made.err;
  std::string vten = std::filesystem::directory_iterator("out")->path().string();
  auto folder = [] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("out")) names.insert(e.path().filename().string());
    return names;
  };
  std::set<std::string> files = folder();
  std::string states = zabowin("-C office status --json").out, tickets = zabowin("-C office dump DEBIT").out;
  std::filesystem::remove_all("office/LOG");
  std::ofstream("office/LOG") << "not a folder";
  std::string here = std::filesystem::current_path().string();
  for (const std::string& args : std::vector<std::string>{
           "export-accounting --from 04/06/2010 --to 05/06/2010 --stores 12 --dir out",
           "export-interchange --date 05/06/2010 --days 2 --stores 12 --map 12=112 --dir out",
           "export-dxr --id F1 --company S2K --date 05/06/2010 --stores 12 --map 12=1 --dir out",
           "import " + vten + " --rfs 12", "control --file ctl.csv --stores 12",
           "call EXPORTVENTE 2010-06-05 1 12 out 12=7", "call IMPORTVENTE " + vten + " 12 0 0 0 0"}) {
    Result r = zabowin("-C office " + args);
    EXPECT_EQ(r.status, 1) << args << "\n" << r.out << r.err;
    EXPECT_NE(
        r.err.find("the run's log cannot be written in " + here + "/office/LOG: Not a directory; the run did nothing"),
        std::string::npos)
        << args << "\n"
        << r.err;
  }
  EXPECT_EQ(folder(), files);
  EXPECT_FALSE(std::filesystem::exists("ctl.csv"));
  EXPECT_EQ(zabowin("-C office status --json").out, states);
  EXPECT_EQ(zabowin("-C office dump DEBIT").out, tickets);
}

// call and open end as any run does: the log closed by the outcome (never left under its
// running name, to be closed later as interrupted), and exit 1 after a run with errors.
TEST_F(CommandLine, CallAndOpenEndAsTheirRunEnded) {
  std::ofstream("unmapped.txt") << "set DATEV 05/06/2010\nset ENJOUR 1\nuntick ESELMAG\npress BUTTON4\n"
                                   "type EDIT 15\nkey EDIT Tab\ntype EDIT 7\nkey EDIT Tab\npress OKBUTTON\n"
                                   "set DOSSIER ../out\npress OKBUTTON\nclose\n";
  const struct {
    const char* args;
    int status;
    const char* log_ends;
  } cases[] = {
      {"call EXPORTVENTE 2010-06-05 1 12 out 12=7", 0, "O.INF"},
      {"call EXPORTVENTE 2010-06-05 1 12 out 15=7", 1, "E.INF"},  // store 12 has no mapping
      {"call EXPORTVENTESPORT2000 2010-06-05 1 12 out 12=7 F1 S2K", 0, "O.INF"},
      {"call CONTROLEXPORTVTE ctl.csv 12", 0, "O.INF"},
      {"call IMPORTVENTE missing.txt 12 0 0 0 0", 1, "E.INF"},
      {"open GENERATIONDESFICHIER --script unmapped.txt", 1, "E.INF"},
  };
  auto logs = [] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator("office/LOG"))
      if (e.path().filename().string()[0] != '.') names.insert(e.path().filename().string());  // not journal entries
    return names;
  };
  std::filesystem::create_directories("office/LOG");
  for (const auto& c : cases) {
    std::set<std::string> before = logs();
    Result r = zabowin(std::string("-C office ") + c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out << r.err;
    std::vector<std::string> made;
    for (const std::string& name : logs())
      if (!before.count(name)) made.push_back(name);
    ASSERT_EQ(made.size(), 1u) << c.args;
    EXPECT_EQ(made[0].substr(made[0].size() - 5), c.log_ends) << c.args;
    if (std::string(c.args).rfind("call", 0) == 0)
      EXPECT_NE(r.out.find("Log: LOG/" + made[0]), std::string::npos) << r.out;
    else
      EXPECT_EQ(r.err, "zabowin: the run logged in " + std::filesystem::current_path().string() + "/office/LOG/" +
                           made[0] + " ended with errors\n");
  }
}

TEST_F(CommandLine, LogsListsTheRunsNewestFirst) {
  zabowin("-C office export-accounting --from 04/06/2010 --to 04/06/2010 --stores 12 --dir out", "2010-06-06T09:30:15");
  zabowin("-C office export-accounting --from 04/06/2010 --to 04/06/2010 --stores 15 --dir out", "2010-06-06T09:31:00");
  Result logs = zabowin("-C office logs");
  EXPECT_EQ(logs.status, 0);
  EXPECT_EQ(logs.out,
            "2010-06-06 09:31:00  errors  LOG/20100606-093100-001_E.INF  Exportation comptable — le 04/06/2010, "
            "1 magasin\n2010-06-06 09:30:15  ok  LOG/20100606-093015-001_O.INF  Exportation comptable — le "
            "04/06/2010, 1 magasin\n");
  json listed = json::parse(zabowin("-C office logs --json").out);
  ASSERT_EQ(listed["logs"].size(), 2u);
  EXPECT_EQ(listed["logs"][0]["command"], "export-accounting");
  EXPECT_EQ(listed["logs"][0]["outcome"], "errors");
  EXPECT_EQ(listed["logs"][1]["covered"], "le 04/06/2010, 1 magasin");
  EXPECT_NE(zabowin("-C office logs 20100606-093015").out.find("Exportation de la journée : 04/06/2010 Magasin : 12"),
            std::string::npos);
  EXPECT_EQ(zabowin("-C office logs 19990101").status, 1);
  Result last = zabowin("-C office logs --last");
  EXPECT_EQ(last.out.rfind("Exportation des ventes\n", 0), 0u) << last.out;
  EXPECT_NE(last.out.find("la mise à jour n'est pas complète"), std::string::npos) << last.out;
  // A LOG that cannot be read is an error, not a head office without runs.
  std::filesystem::remove_all("office/LOG");
  std::ofstream("office/LOG") << "not a folder";
  Result unreadable = zabowin("-C office logs");
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_NE(unreadable.err.find("cannot read the run logs in "), std::string::npos) << unreadable.err;
}

}  // namespace
