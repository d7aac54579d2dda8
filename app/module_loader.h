// Loads the plug-in module (librevarevav_evov.so beside the program, or the path in
// ZABOWIN_MODULE) and finds its nine exported procedures.
#pragma once

#include <string>
#include <vector>

#include "plugin/module_abi.h"

namespace app {

struct Module {
  decltype(&::ADD_PLUGINS) add_plugins = nullptr;
  decltype(&::EXPORTVTEW) exportvtew = nullptr;
  decltype(&::CONTROLEXPORTVTE) controlexportvte = nullptr;
  decltype(&::EXPORTVENTE) exportvente = nullptr;
  decltype(&::GENERATIONDESFICHIER) generationdesfichier = nullptr;
  decltype(&::IMPORTVENTE) importvente = nullptr;
  decltype(&::IMPORTATIONDESVENTES) importationdesventes = nullptr;
  decltype(&::EXPORTVTESPORT2000) exportvtesport2000 = nullptr;
  decltype(&::EXPORTVENTESPORT2000) exportventesport2000 = nullptr;
  void* handle = nullptr;
  std::string path;
};

// The names of the nine exported procedures.
const std::vector<std::string>& exported_names();

// Loads the module once; on failure returns nullptr and sets `error`.
const Module* load_module(std::string& error);

// The window procedure of a registered or exported name, matched without regard to
// letter case ("exportvteW" reaches EXPORTVTEW); nullptr when there is none.
void (*window_procedure(const Module& m, const std::string& name))(void);

}  // namespace app
