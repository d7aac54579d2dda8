/* The loadable module's interface: the nine procedures it exports, with C linkage.
 * Texts are NUL-terminated Windows-1252; a byte passed by reference is a pointer; the
 * store selection array has 1,000 elements. The text EXPORTVENTE returns stays valid
 * until its next call. */
#ifndef REVAREVAV_EVOV_MODULE_ABI_H
#define REVAREVAV_EVOV_MODULE_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void ADD_PLUGINS(void);
void EXPORTVTEW(void);
void CONTROLEXPORTVTE(uint8_t* MYERROR, uint8_t* TMAG, uint8_t SELM, const char* DOSSIER);
const char* EXPORTVENTE(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t* MYERROR, const char* DOSSIER,
                        const char* MAPMAG);
void GENERATIONDESFICHIER(void);
void IMPORTVENTE(const char* FILENAME, const char* CODE_RFS, uint8_t GESTIONSTOCK, uint8_t CONSERRFS, uint8_t* MYERROR,
                 uint8_t IGENCOD, uint8_t MAJAUTO);
void IMPORTATIONDESVENTES(void);
void EXPORTVTESPORT2000(void);
void EXPORTVENTESPORT2000(int32_t DATE_FIN, int32_t NB_JOUR, int32_t CODE_MAG, uint8_t* MYERROR, const char* DOSSIER,
                          const char* MAPMAG, const char* IDF, const char* CODES);

#ifdef __cplusplus
}
#endif

#endif
