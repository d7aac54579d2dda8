#include "app/desk.h"

#include <unistd.h>

#include <QtWidgets>
#include <algorithm>
#include <memory>

#include "app/command.h"
#include "app/log_folder_watch.h"
#include "app/module_loader.h"
#include "app/publication_recovery.h"
#include "app/run_facts.h"
#include "app/run_journal.h"
#include "host/base/cp1252.h"
#include "host/base/error_state.h"
#include "host/library/data_library.h"
#include "host/library/log_library.h"
#include "host/library/network_library.h"
#include "host/library/window_place_ini.h"
#include "host/runtime/ini.h"
#include "host/runtime/paths.h"
#include "host/runtime/threads.h"
#include "host/store/database_location.h"
#include "host/store/record_file.h"
#include "host/store/record_store.h"
#include "host/window/desktop/qt_backend.h"
#include "host/window/desktop/screen_place.h"

namespace app {
namespace {

QString qt(const std::string& cp1252) { return QString::fromStdString(host::to_utf8(cp1252)); }

// The desk's section of zabowin.ini, where its place is kept.
constexpr const char* kDeskSection = "zabowin";

// The journal is read while a window's procedure may wait between two record operations:
// the procedure finds its error state as it left it.
class KeptErrorState {
 public:
  KeptErrorState() : code_(host::ERRORCODE()), text_(host::ERROR()) {}
  ~KeptErrorState() { host::set_error(code_, text_); }

 private:
  int code_;
  std::string text_;
};

// The unattended control, started by hand: the export file is asked for, the run gets
// its log as the windows' runs do.
void run_control(const Module& m, QWidget* parent) {
  QString file =
      QFileDialog::getSaveFileName(parent, QString::fromUtf8("Fichier d'exportation du contrôle"), QString(), "*.CSV");
  if (file.isEmpty()) return;
  std::string log = host::LOGBOTNAMEFILE(0);
  host::BOTLOG(host::cp("Contrôle des exportations des ventes"), log);
  // Without its log the control does not run: nobody could learn what it did.
  if (host::LogHealth health = host::log_health(log); !health) {
    host::discard_log(log);
    QMessageBox::warning(parent, QString::fromUtf8("Contrôle des exportations comptables"),
                         QString::fromUtf8("Le journal du traitement ne peut pas être écrit dans le dossier LOG : %1\n"
                                           "Le contrôle n'a pas lieu.")
                             .arg(QString::fromStdString(health.failure)));
    return;
  }
  uint8_t error = 0;
  uint8_t tmag[1000] = {};
  m.controlexportvte(&error, tmag, 0, host::from_utf8_lossy(file.toStdString()).c_str());
  // A log that lacks lines makes a run with errors.
  bool errors = error == 1 || !host::log_health(log);
  host::rename_file(log, host::status_log_name(log, errors));
  if (errors) host::START(host::REGARDER_ERREUR, "35000");
}

// What the runs of a window of the menu are, as the command line names them.
const char* command_of(const std::string& procedure) {
  if (procedure == "exportvteW") return "export-accounting";
  if (procedure == "GenerationDesFichier") return "export-interchange";
  if (procedure == "ImportationDesVenteS") return "import";
  if (procedure == "EXPORTVTESPORT2000") return "export-dxr";
  if (procedure == "CONTROLEXPORTVTE") return "control";
  return "";
}

}  // namespace

void speak_french(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  static QTranslator qt_texts;
  if (qt_texts.load(QLocale(QLocale::French), "qtbase", "_", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qt_texts);
}

Desk::Desk(const Module& m) : module_(m) {
  for (auto [icon, name] : {std::pair{&ok_icon_, "M_ok.ico"}, std::pair{&error_icon_, "m_err.ico"},
                            std::pair{&running_icon_, "M_WAR.ICO"}}) {
    std::unique_ptr<QIcon> drawn(static_cast<QIcon*>(host::desktop_icon(name)));
    *icon = *drawn;
  }
  setObjectName("zabowin");
  std::unique_ptr<QIcon> window_icon(static_cast<QIcon*>(host::desktop_icon("main1.ico")));
  setWindowIcon(*window_icon);
  build_menus();
  // A run that ended with errors is told by the summary box, whose button opens its log,
  // as soon as it ends (the window it ran in may stay open).
  host::set_error_notice([this](const std::string&) {
    QMetaObject::invokeMethod(
        this, [this] { summarize_runs(); }, Qt::QueuedConnection);
  });
  setCentralWidget(build_journal());
  folder_ = new QLabel;
  statusBar()->addWidget(folder_);
  refresh();
  logs_watch_ = std::make_unique<LogFolderWatch>([this] { refresh(); });
  // Where it was left, else a size that shows the journal's columns.
  if (auto place = host::read_window_place(kDeskSection, host::kIniFile))
    host::put_at(*this, *place);
  else
    resize(900, 520);
}

Desk::~Desk() { host::set_error_notice({}); }

QWidget* Desk::build_journal() {
  search_ = new QLineEdit;
  search_->setObjectName("SEARCH");
  search_->setPlaceholderText(QString::fromUtf8("Rechercher un traitement ou un résultat"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, [this] { filter_journal(); });
  journal_ = new QTreeWidget;
  journal_->setObjectName("JOURNAL");
  journal_->setRootIsDecorated(false);
  journal_->setHeaderLabels({QString::fromUtf8("Date"), QString::fromUtf8("Résultat"), QString::fromUtf8("Traitement"),
                             QString::fromUtf8("Journal")});
  // A double click or Enter on a run, or its context menu, shows its log.
  connect(journal_, &QTreeWidget::itemActivated, [this](QTreeWidgetItem* item) { show_log(item); });
  auto* open = new QAction(QString::fromUtf8("&Ouvrir le journal"), journal_);
  open->setObjectName("OPENLOG");
  connect(open, &QAction::triggered, [this] { show_log(journal_->currentItem()); });
  journal_->addAction(open);
  journal_->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* box = new QGroupBox(QString::fromUtf8("Journal des traitements"));
  auto* layout = new QVBoxLayout(box);
  auto* search_row = new QHBoxLayout;
  auto* search_label = new QLabel(QString::fromUtf8("&Rechercher :"));
  search_label->setBuddy(search_);
  search_row->addWidget(search_label);
  search_row->addWidget(search_);
  layout->addLayout(search_row);
  layout->addWidget(journal_);
  setTabOrder(search_, journal_);
  return box;
}

void Desk::refresh() {
  KeptErrorState kept;
  // The run chosen stays chosen.
  QString chosen = journal_->currentItem() ? journal_->currentItem()->text(3) : QString();
  std::string folder = host::current_folder();
  setWindowTitle(QString::fromUtf8("Central Zabo Win - ") + qt(folder));
  // On a server, the status bar names it (without its password): people see which
  // records the windows work on.
  std::string server = host::database_url();
  folder_->setText(
      QString::fromUtf8("Siège : ") + qt(folder) +
      (server.empty() ? QString() : QString::fromUtf8(" — ") + QString::fromUtf8(host::shown_url(server).c_str())));
  journal_->clear();
  std::vector<host::FolderEntry> logs = host::list_folder("LOG/*_*.*");
  // No LOG folder: no run yet. A folder that cannot be read leaves the journal with one
  // row saying why, never an empty or partial list that looks like the runs.
  if (host::ERRORCODE() != 0 && host::ERRORCODE() != host::kFileNotFound) {
    auto* item = new QTreeWidgetItem(
        {QString(), QString::fromUtf8("Illisible"),
         QString::fromUtf8("Le journal des traitements ne peut pas être lu : ") + qt(host::ERROR()), QString()});
    item->setIcon(1, error_icon_);
    journal_->addTopLevelItem(item);
    logs.clear();
  }
  std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.name > b.name; });
  for (const host::FolderEntry& log : logs) {
    QString name = qt(log.name);
    bool ok = name.endsWith("O.INF"), errors = name.endsWith("E.INF");
    QFile file("LOG/" + name);
    // A log that cannot be read shows why in place of its title, with the error icon.
    bool readable = file.open(QIODevice::ReadOnly);
    QString title = readable ? QString::fromStdString(
                                   journal_title(log.name, QString::fromUtf8(file.readLine()).trimmed().toStdString()))
                             : QString::fromUtf8("Journal illisible : ") + file.errorString();
    QString when = name.left(15);
    when = when.mid(6, 2) + "/" + when.mid(4, 2) + "/" + when.left(4) + " " + when.mid(9, 2) + ":" + when.mid(11, 2) +
           ":" + when.mid(13, 2);
    QString outcome = !readable ? QString::fromUtf8("Illisible") : ok ? "OK" : errors ? "Erreurs" : "En cours";
    auto* item = new QTreeWidgetItem({when, outcome, title, name});
    item->setIcon(1, !readable ? error_icon_ : ok ? ok_icon_ : errors ? error_icon_ : running_icon_);
    journal_->addTopLevelItem(item);
    if (name == chosen) journal_->setCurrentItem(item);
  }
  for (int c = 0; c < journal_->columnCount(); ++c) journal_->resizeColumnToContents(c);
  filter_journal();
}

void Desk::filter_journal() {
  QString wanted = search_->text().trimmed();
  for (int i = 0; i < journal_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = journal_->topLevelItem(i);
    bool shown = wanted.isEmpty() || item->text(1).contains(wanted, Qt::CaseInsensitive) ||
                 item->text(2).contains(wanted, Qt::CaseInsensitive);
    item->setHidden(!shown);
  }
}

void Desk::changeEvent(QEvent* e) {
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) refresh();
  QMainWindow::changeEvent(e);
}

void Desk::quit() {
  if (host::Window::open_windows().empty()) {
    close();
    return;
  }
  if (!host::close_all_windows()) {
    statusBar()->showMessage(
        QString::fromUtf8("Un traitement en cours ne peut pas être interrompu : quittez une fois qu'il est fini."),
        10000);
    return;
  }
  quitting_ = true;  // the desk closes when the last window has (Desk::run)
}

// The close box of the desk quits as Ctrl+Q does; the desk keeps its place.
void Desk::closeEvent(QCloseEvent* e) {
  if (!host::Window::open_windows().empty()) {
    e->ignore();
    quit();
    return;
  }
  host::write_window_place(kDeskSection, host::place_of(*this), host::kIniFile);
  QMainWindow::closeEvent(e);
}

void Desk::build_menus() {
  QMenu* file = menuBar()->addMenu("&Fichier");
  connect(file->addAction(QString::fromUtf8("&Ouvrir un autre siège...")), &QAction::triggered,
          [this] { open_office(); });
  file->addSeparator();
  QAction* quit = file->addAction("&Quitter");
  quit->setObjectName("QUIT");
  quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
  quit->setShortcutContext(Qt::ApplicationShortcut);  // from every window, not the desk only
  connect(quit, &QAction::triggered, [this] { this->quit(); });

  QMenu* sales = menuBar()->addMenu("&Ventes");
  for (const host::PluginEntry& e : host::registered_plugins()) {
    std::string caption = e.caption;
    if (!caption.empty() && caption.back() == '\0') caption.pop_back();
    auto procedure = window_procedure(module_, e.procedure);
    QAction* entry = sales->addAction(qt(caption));
    entry->setObjectName(QString::fromStdString(e.procedure));
    connect(entry, &QAction::triggered, [this, procedure, kind = e.procedure] { run(kind, [&] { procedure(); }); });
  }
  sales->addSeparator();
  QAction* dxr = sales->addAction("Exportation des ventes [Format DXR]");
  dxr->setObjectName("EXPORTVTESPORT2000");
  connect(dxr, &QAction::triggered, [this] { run("EXPORTVTESPORT2000", [this] { module_.exportvtesport2000(); }); });
  QAction* control = sales->addAction(QString::fromUtf8("Contrôle des exportations comptables..."));
  control->setObjectName("CONTROLEXPORTVTE");
  connect(control, &QAction::triggered, [this] { run("CONTROLEXPORTVTE", [this] { run_control(module_, this); }); });

  QMenu* help = menuBar()->addMenu("&Aide");
  connect(help->addAction(QString::fromUtf8("À &propos")), &QAction::triggered, [this] {
    QMessageBox::about(this, QString::fromUtf8("À propos"),
                       QString::fromUtf8("Central Zabo Win %1\nÉchange des ventes du siège : exportations "
                                         "comptables, inter-sièges et DXR, importations.")
                           .arg(kVersion));
  });
}

// A window of the menu, unless one of its kind is open (it comes to the front); the
// journal shows its run once it is closed. A store that lost its server (restarted, or
// the session ended by its administrator) or could not be opened is opened anew first:
// one failed window, never every window until a restart. After Ctrl+Q the desk closes
// with the last window.
template <class F>
void Desk::run(const std::string& kind, F window) {
  bool ran = windows_.open(kind, [&] {
    host::RecordStore::close_if_lost();
    command_ = command_of(kind);
    window();
    summarize_runs();
    command_ = "";
  });
  if (!ran) return;
  refresh();
  if (quitting_ && host::Window::open_windows().empty()) close();
}

void Desk::open_office() {
  QString dir =
      QFileDialog::getExistingDirectory(this, QString::fromUtf8("Dossier du siège"), qt(host::current_folder()));
  if (dir.isEmpty()) return;
  if (!host::holds_records(QFile::encodeName(dir).toStdString())) {
    QMessageBox::warning(this, QString::fromUtf8("Siège"),
                         QString::fromUtf8("Aucun siège dans %1 (zabowin -C DOSSIER init en crée un).").arg(dir));
    return;
  }
  for (host::RecordFile* f : host::RecordFile::all()) f->close();
  host::RecordStore::close();
  if (::chdir(QFile::encodeName(dir).constData()) != 0) {
    QMessageBox::warning(this, QString::fromUtf8("Siège"), QString::fromUtf8("Impossible d'ouvrir %1.").arg(dir));
    return;
  }
  finish_interrupted_publications();
  logs_watch_->watch();
  refresh();
}

namespace {

// The final name of the run log first named `first_name` ("..._1.TXT"): its "E.INF" or
// "O.INF" name, or "" while the run goes on.
std::string ended_name(const std::string& first_name) {
  std::string stem = first_name.substr(0, first_name.size() - 5);
  for (const char* end : {"E.INF", "O.INF"})
    if (host::file_exists(stem + end)) return stem + end;
  return "";
}

bool ended_with_errors(const std::string& final_name) {
  return final_name.compare(final_name.size() - 5, 5, "E.INF") == 0;
}

// A run told to a person: its title, what it did, its error lines under it.
QString run_told(const std::string& title, const RunFacts& facts, bool failed) {
  std::string said = facts.summary_fr();
  QString text = QString::fromStdString(title) + " : " +
                 (said.empty() ? QString::fromUtf8(failed ? "terminé avec des erreurs" : "terminé")
                               : QString::fromStdString(said));
  for (const std::string& e : facts.error_lines()) text += "\n    " + QString::fromStdString(e);
  return text;
}

}  // namespace

void Desk::summarize_runs() {
  QStringList told;
  QString last_log;
  bool errors = false;
  for (const std::string& first_name : run_logs_written_since(0)) {
    if (summarized_.count(first_name)) continue;
    std::string ended = ended_name(first_name);
    if (ended.empty()) continue;  // still going on: told when it ends
    summarized_.insert(first_name);
    RunFacts facts = facts_of_run(ended);
    std::string title = run_title(command_, false, facts.import_file());
    keep_journal_entry(ended, command_, title, facts);
    bool failed = ended_with_errors(ended);
    errors = errors || failed;
    told << run_told(title, facts, failed);
    last_log = qt(ended.substr(ended.find_last_of('/') + 1));
  }
  if (!told.isEmpty()) show_summary_box(told.join("\n\n"), errors, last_log);
}

void Desk::show_summary_box(const QString& text, bool errors, const QString& log) {
  QMessageBox box(errors ? QMessageBox::Warning : QMessageBox::Information,
                  QString::fromUtf8(errors ? "Traitement terminé avec des erreurs" : "Traitement terminé"), text,
                  QMessageBox::Ok, this);
  box.setObjectName("RUNSUMMARY");
  QPushButton* see = box.addButton(QString::fromUtf8("&Voir le journal"), QMessageBox::ActionRole);
  see->setObjectName("SEELOG");
  box.exec();
  if (box.clickedButton() == see) show_log_file(log);
}

void Desk::show_log(QTreeWidgetItem* item) {
  // Nothing chosen, or the row saying that LOG cannot be read.
  if (!item || item->text(3).isEmpty()) return;
  show_log_file(item->text(3));
}

void Desk::show_log_file(const QString& name) {
  QFile file("LOG/" + name);
  if (!file.open(QIODevice::ReadOnly)) {
    QMessageBox::warning(this, name,
                         QString::fromUtf8("Le journal %1 ne peut pas être lu : %2").arg(name, file.errorString()));
    return;
  }
  auto* viewer = new QDialog(this);
  viewer->setObjectName("LOGVIEW");
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  viewer->setWindowTitle(name);
  auto* text = new QPlainTextEdit(QString::fromUtf8(file.readAll()));
  text->setReadOnly(true);
  auto* layout = new QVBoxLayout(viewer);
  layout->addWidget(text);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(close, &QDialogButtonBox::rejected, viewer, &QDialog::reject);
  layout->addWidget(close);
  viewer->resize(760, 420);
  viewer->show();
}

}  // namespace app
