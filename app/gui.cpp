#include "app/gui.h"

#include <iostream>

#ifdef ZABO_DESKTOP
#include <QtWidgets>

#include "app/module_loader.h"
#include "host/cp1252.h"
#include "host/data_library.h"
#include "host/desktop/qt_backend.h"
#include "host/log_library.h"
#include "host/network_library.h"
#include "host/paths.h"
#include "host/threads.h"
#endif

namespace app {

#ifdef ZABO_DESKTOP
namespace {

QString qt(const std::string& cp1252) { return QString::fromStdString(host::to_utf8(cp1252)); }

// The unattended control, started by hand: the export file is asked for, the run gets
// its log as the windows' runs do.
void run_control(const Module& m, QWidget* parent) {
  QString file = QFileDialog::getSaveFileName(parent, QString::fromUtf8("Fichier d'exportation du contrôle"),
                                              QString(), "*.CSV");
  if (file.isEmpty()) return;
  std::string log = host::LOGBOTNAMEFILE(0);
  host::BOTLOG(host::cp("Contrôle des exportations des ventes"), log);
  uint8_t error = 0;
  uint8_t tmag[1000] = {};
  m.controlexportvte(&error, tmag, 0, host::from_utf8_lossy(file.toStdString()).c_str());
  host::rename_file(log, host::status_log_name(log, error == 1));
  if (error == 1) host::START(host::REGARDER_ERREUR, "35000");
}

}  // namespace

int run_gui(int& argc, char** argv) {
  if (!host::install_desktop(argc, argv)) {
    std::cerr << "zabowin: no display to show the windows on (set DISPLAY, or use the commands)\n";
    return 2;
  }
  std::string error;
  const Module* m = load_module(error);
  if (!m) {
    std::cerr << "zabowin: " << error << "\n";
    return 1;
  }
  host::clear_registered_plugins();
  m->add_plugins();

  QMainWindow main;
  main.setObjectName("zabowin");
  main.setWindowTitle(QString::fromUtf8("Central Zabo Win - ") + qt(host::current_folder()));
  main.setWindowIcon(*static_cast<QIcon*>(host::desktop_icon("main1.ico")));
  QMenu* sales = main.menuBar()->addMenu("&Ventes");
  for (const host::PluginEntry& e : host::registered_plugins()) {
    std::string caption = e.caption;
    if (!caption.empty() && caption.back() == '\0') caption.pop_back();
    auto procedure = window_procedure(*m, e.procedure);
    QAction* action = sales->addAction(qt(caption));
    QObject::connect(action, &QAction::triggered, [procedure] {
      if (procedure) procedure();
    });
  }
  sales->addSeparator();
  QObject::connect(sales->addAction("Exportation des ventes [Format DXR]"), &QAction::triggered,
                   [m] { m->exportvtesport2000(); });
  QObject::connect(sales->addAction(QString::fromUtf8("Contrôle des exportations comptables...")),
                   &QAction::triggered, [m, &main] { run_control(*m, &main); });
  sales->addSeparator();
  QObject::connect(sales->addAction("&Quitter"), &QAction::triggered, &main, &QMainWindow::close);
  auto* text = new QLabel(QString::fromUtf8("Head office: ") + qt(host::current_folder()) +
                          QString::fromUtf8("\nChoose a window in the menu Ventes."));
  text->setMargin(24);
  main.setCentralWidget(text);
  main.resize(640, 360);
  main.show();
  QApplication::exec();
  host::join_started_threads();
  return 0;
}
#else
int run_gui(int&, char**) {
  std::cerr << "zabowin: this zabowin was built without the desktop (Qt 5 Widgets)\n";
  return 2;
}
#endif

}  // namespace app
