// The head office's desk on the screen: the main window of `zabowin gui`, with the
// menus Fichier, Ventes (the entries the plug-in registered) and Aide, the head office's
// folder in the status bar, and the journal of its runs (LOG/, newest first), where a
// double click shows a log's text. Built only with the desktop back-end (Qt 5).
#pragma once

#include <QMainWindow>
#include <set>
#include <string>

class QApplication;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

struct Module;

// Qt's own texts (the file and folder dialogs, their buttons) in French.
void speak_french(QApplication& app);

class Desk : public QMainWindow {
 public:
  explicit Desk(const Module& m);
  ~Desk() override;
  // The folder and the journal as they are now.
  void refresh();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void build_menus();
  // Runs a window of the menu (`command`: what its runs are, as the command line names
  // them), then tells what its runs did.
  template <class F>
  void run(const char* command, F window);
  void open_office();
  void show_log(QTreeWidgetItem* item);
  void show_log_file(const QString& name);
  // Tells what each run that ended since the last time did: its journal entry kept, and
  // one summary box with a button that opens its log.
  void summarize_runs();

  const char* command_ = "";          // what the runs of the window open now are
  std::set<std::string> summarized_;  // the logs already told, by their first names

  const Module& module_;
  QTreeWidget* journal_ = nullptr;
  QLabel* folder_ = nullptr;
  QIcon ok_icon_, error_icon_, running_icon_;
};

}  // namespace app
