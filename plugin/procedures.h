// The plug-in's exported procedures, as C++ functions. The module exports them under
// their names in capitals (module_abi.h); the host program and the tests call these.
// Host texts (paths, mapping strings) are Windows-1252.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plugin {

void EXPORTVTEW();
void CONTROLEXPORTVTE(uint8_t& MYERROR, uint8_t* TMAG, uint8_t SELM, std::string_view DOSSIER);
std::string EXPORTVENTE(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR, std::string_view DOSSIER,
                        std::string_view MAPMAG);
void GENERATIONDESFICHIER();
void IMPORTVENTE(std::string_view FILENAME, std::string_view CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS,
                 uint8_t& MYERROR, uint8_t IGENCOD, uint8_t MAJAUTO);
void IMPORTATIONDESVENTES();
void EXPORTVTESPORT2000();
void EXPORTVENTESPORT2000(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t& MYERROR,
                          std::string_view DOSSIER, std::string_view MAPMAG, std::string_view IDF,
                          std::string_view CODES);

}  // namespace plugin
