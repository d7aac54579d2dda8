// The module's exported entry points: thin C wrappers over the plug-in's procedures.
#include <string>

#include "plugin/module_abi.h"
#include "plugin/procedures.h"
#include "plugin/registration.h"

// Default visibility keeps these symbols exported from the shared object even when the build hides
// symbols by default.
#define MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

MODULE_EXPORT void ADD_PLUGINS(void) { plugin::ADD_PLUGINS(); }

MODULE_EXPORT void EXPORTVTEW(void) { plugin::EXPORTVTEW(); }

MODULE_EXPORT void CONTROLEXPORTVTE(uint8_t* MYERROR, uint8_t* TMAG, uint8_t SELM, const char* DOSSIER) {
  // A null folder text becomes an empty one. MYERROR is dereferenced without a check, so the
  // caller must pass a pointer to a byte.
  plugin::CONTROLEXPORTVTE(*MYERROR, TMAG, SELM, DOSSIER ? DOSSIER : "");
}

MODULE_EXPORT const char* EXPORTVENTE(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t* MYERROR,
                                      const char* DOSSIER, const char* MAPMAG) {
  // The returned pointer points into this static string, so it stays valid until the next call,
  // which overwrites it.
  static std::string result;
  result = plugin::EXPORTVENTE(DATE_FIN, NB_JOUR, CODE_MAG, *MYERROR, DOSSIER ? DOSSIER : "", MAPMAG ? MAPMAG : "");
  return result.c_str();
}

MODULE_EXPORT void GENERATIONDESFICHIER(void) { plugin::GENERATIONDESFICHIER(); }

MODULE_EXPORT void IMPORTVENTE(const char* FILENAME, const char* CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS,
                               uint8_t* MYERROR, uint8_t IGENCOD, uint8_t MAJAUTO) {
  // Null texts become empty ones; MYERROR must point at a byte.
  plugin::IMPORTVENTE(FILENAME ? FILENAME : "", CODE_RFS ? CODE_RFS : "", GESTIONSTOCK, CONSERRFS, *MYERROR, IGENCOD,
                      MAJAUTO);
}

MODULE_EXPORT void IMPORTATIONDESVENTES(void) { plugin::IMPORTATIONDESVENTES(); }

MODULE_EXPORT void EXPORTVTESPORT2000(void) { plugin::EXPORTVTESPORT2000(); }

MODULE_EXPORT void EXPORTVENTESPORT2000(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t* MYERROR,
                                        const char* DOSSIER, const char* MAPMAG, const char* IDF, const char* CODES) {
  // Each of the four texts that is null becomes an empty text before the plug-in procedure sees
  // it.
  plugin::EXPORTVENTESPORT2000(DATE_FIN, NB_JOUR, CODE_MAG, *MYERROR, DOSSIER ? DOSSIER : "", MAPMAG ? MAPMAG : "",
                               IDF ? IDF : "", CODES ? CODES : "");
}

}  // extern "C"
