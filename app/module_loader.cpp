/*
 * Finds a plug-in shared library, opens it with dlopen and resolves nine named symbols into the
 * function pointers of one static Module, which later calls return unchanged. The path comes from
 * ZABOWIN_MODULE, else the folder of /proc/self/exe, else lib/zabowin/ under that folder's parent.
 * window_procedure then maps a name, ignoring letter case, to one of four of those pointers.
 */
#include "app/module_loader.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <filesystem>

namespace app {
namespace {

std::string default_path() {
  // The variable wins even when it names a missing file; dlopen then reports the failure.
  if (const char* p = std::getenv("ZABOWIN_MODULE")) return p;
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Without the program's own path the bare file name goes to dlopen, which then searches its
  // usual library path.
  if (ec) return "librevarevav_evov.so";
  // Beside the program in the build folder; in lib/zabowin/ once installed.
  auto beside = exe.parent_path() / "librevarevav_evov.so";
  // An error from exists counts as absent, so the installed path is chosen; that path is returned
  // without being checked.
  if (std::filesystem::exists(beside, ec)) return beside.string();
  // For /opt/z/bin/prog this gives /opt/z/lib/zabowin/librevarevav_evov.so.
  return (exe.parent_path().parent_path() / "lib" / "zabowin" / "librevarevav_evov.so").string();
}

// Casts the symbol's address to the pointer type F; when it is null the error names the symbol and
// false is returned. In the && chain the first missing symbol stops the rest from being resolved,
// so `error` names that one.
template <class F>
bool resolve(void* handle, const char* name, F& out, std::string& error) {
  out = reinterpret_cast<F>(dlsym(handle, name));
  if (!out) error = std::string("the module does not export ") + name;
  return out != nullptr;
}

}  // namespace

const std::vector<std::string>& exported_names() {
  static const std::vector<std::string> names = {
      "ADD_PLUGINS", "EXPORTVTEW",           "CONTROLEXPORTVTE",   "EXPORTVENTE",         "GENERATIONDESFICHIER",
      "IMPORTVENTE", "IMPORTATIONDESVENTES", "EXPORTVTESPORT2000", "EXPORTVENTESPORT2000"};
  return names;
}

const Module* load_module(std::string& error) {
  // These statics make later successful calls return the same Module without touching `error`.
  static Module module;
  static bool loaded = false;
  if (loaded) return &module;
  module.path = default_path();
  // RTLD_NOW resolves every undefined symbol at load, so a missing dependency fails here rather
  // than at a first call.
  module.handle = dlopen(module.path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module.handle) {
    // dlerror may return null, hence the fallback text.
    const char* why = dlerror();
    error = "cannot load the module " + module.path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  void* h = module.handle;
  bool ok = resolve(h, "ADD_PLUGINS", module.add_plugins, error) &&
            resolve(h, "EXPORTVTEW", module.exportvtew, error) &&
            resolve(h, "CONTROLEXPORTVTE", module.controlexportvte, error) &&
            resolve(h, "EXPORTVENTE", module.exportvente, error) &&
            resolve(h, "GENERATIONDESFICHIER", module.generationdesfichier, error) &&
            resolve(h, "IMPORTVENTE", module.importvente, error) &&
            resolve(h, "IMPORTATIONDESVENTES", module.importationdesventes, error) &&
            resolve(h, "EXPORTVTESPORT2000", module.exportvtesport2000, error) &&
            resolve(h, "EXPORTVENTESPORT2000", module.exportventesport2000, error);
  // `loaded` stays false, so the next call starts again from the path.
  if (!ok) return nullptr;
  loaded = true;
  return &module;
}

// Only these four names are mapped; the five other exports, ADD_PLUGINS among them, give nullptr.
void (*window_procedure(const Module& m, const std::string& name))(void) {
  struct Entry {
    const char* name;
    void (*proc)(void);
  };
  const Entry entries[] = {{"EXPORTVTEW", m.exportvtew},
                           {"GENERATIONDESFICHIER", m.generationdesfichier},
                           {"IMPORTATIONDESVENTES", m.importationdesventes},
                           {"EXPORTVTESPORT2000", m.exportvtesport2000}};
  for (const Entry& e : entries)
    if (strcasecmp(e.name, name.c_str()) == 0) return e.proc;
  return nullptr;
}

}  // namespace app
