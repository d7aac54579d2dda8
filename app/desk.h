// The head office's desk on the screen: the main window of `zabowin gui`, with the
// menus Fichier, Ventes (the entries the plug-in registered) and Aide, the head office's
// folder in the status bar, and the journal of its runs (LOG/, newest first): a search
// box above it, a log's text on a double click, Enter or "Ouvrir le journal" (context
// menu), refreshed when a log appears or a run ends. It comes back where it was left
// (section "zabowin" of zabowin.ini). Ctrl+Q quits from every window: the open windows
// close through their own closing steps first. Built only with the desktop back-end.
#pragma once

#include <QMainWindow>
#include <memory>
#include <set>
#include <string>

#include "app/window_kinds.h"

class QApplication;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

struct Module;

// Qt's own texts (the file and folder dialogs, their buttons) in French.
void speak_french(QApplication& app);

class LogFolderWatch;

class Desk : public QMainWindow {
 public:
  explicit Desk(const Module& m);
  ~Desk() override;
  // The folder and the journal as they are now.
  void refresh();
  // Closes the open windows (each through its closing steps), then the desk. Nothing
  // closes when a window refuses (a run that cannot be cancelled): the status bar says so.
  void quit();

 protected:
  void changeEvent(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void build_menus();
  QWidget* build_journal();
  // Runs a window of the menu (`kind`: its procedure), then tells what its runs did.
  template <class F>
  void run(const std::string& kind, F window);
  void open_office();
  void show_log(QTreeWidgetItem* item);
  void show_log_file(const QString& name);
  // Tells what each run that ended since the last time did: its journal entry kept (its
  // title by what the window's runs are), and one summary box with a button that opens
  // its log.
  void summarize_runs();
  // One box for the runs told (`errors`: one of them ended with errors); its button opens
  // the log named `log` (the last run's).
  void show_summary_box(const QString& text, bool errors, const QString& log);
  // Shows only the runs whose title or outcome holds the search box's text.
  void filter_journal();

  const Module& module_;
  QTreeWidget* journal_ = nullptr;
  QLineEdit* search_ = nullptr;
  QLabel* folder_ = nullptr;
  QIcon ok_icon_, error_icon_, running_icon_;
  WindowKinds windows_;
  std::unique_ptr<LogFolderWatch> logs_watch_;
  bool quitting_ = false;             // the windows were asked to close; the desk follows the last
  const char* command_ = "";          // what the runs of the window open now are
  std::set<std::string> summarized_;  // the logs already told, by their first names
};

}  // namespace app
