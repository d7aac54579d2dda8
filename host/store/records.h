// The host's record files, their global record buffers and their keys.
//
// Each file has one process-wide record buffer, named after its field prefix
// (`EV.DATE_ENT`, `DEB.NO_DEBIT`), that every procedure reads and writes; every get,
// next or previous overwrites it and every add or put writes it. File objects carry the
// file's name (`ENTVTE`, `DEBIT`), keys the key's name without the colon
// (`EV_K_DATE_MAG`).
#pragma once

#include <cstdint>

#include "host/base/decimal.h"
#include "host/base/text.h"
#include "host/store/record_file.h"

namespace host {

struct EntvteRecord {
  int32_t DATE_ENT;
  uint8_t ETAT;
  uint16_t CODE_MAG;
  Text<32> LIBELLE;
  uint32_t NO_ENT;
};

struct DebitRecord {
  uint16_t NO_TICKET;
  uint8_t CAISSE;
  uint16_t CODE_DEB;
  Decimal<7, 2> RENDU;
  Text<3> TYPE_REG1;
  Decimal<9, 2> MONTANT1;
  Text<3> TYPE_REG2;
  Decimal<9, 2> MONTANT2;
  Text<3> TYPE_REG3;
  Decimal<9, 2> MONTANT3;
  Text<3> TYPE_REG4;
  Decimal<9, 2> MONTANT4;
  Text<20> LIB;
  uint32_t NO_CLIENT;
  uint32_t NO_ENT;
  uint32_t NO_DEBIT;
  uint8_t NO_MEMBRE;
  uint8_t MAJ;
};

struct DetvteRecord {
  uint16_t CODE_MAG;
  uint16_t CODE_VEND;
  int32_t DATE_VTE;
  int16_t QTE;
  Decimal<9, 2> PV;
  Decimal<9, 2> PVT;
  Decimal<9, 2> PA;
  Decimal<13, 0> CODE_EAN;
  Text<3> CODE_RFS;
  int32_t HEURE;
  uint8_t MAJ;
  uint8_t TYPE;
  Text<20> LIB;
  uint32_t NO_CRITMOD;
  uint8_t TAILLE;
  uint32_t NO_DEBIT;
  uint32_t NO_DETVTE;
};

struct ArticleRecord {
  uint16_t CODE_MAG;
  uint8_t TAILLE;
  uint16_t PTR_VTE;
  uint16_t QTE_VENDUE;
  uint16_t QTE_REMISE;
  int32_t DATE_DER_VTE;
  uint32_t NO_CRITMOD;
  uint32_t NO_ART;
};

struct EanartRecord {
  Decimal<13, 0> EAN13;
  uint32_t NO_CRITMOD;
  uint8_t TAILLE;
};

struct CritmodRecord {
  uint32_t NO_MODELE;
  uint32_t NO_CRITMOD;
};

struct ModeleRecord {
  Text<3> CODE_RFS;
  uint32_t NO_MODELE;
  Text<30> LIBELLE;
};

struct SousFamilleRecord {
  Text<3> CODE_RFS;
  Text<30> LIBELLE;
};

struct BankRecord {
  int32_t NO_ENT;
  uint8_t CAISSE;
  double MONTANT;
};

struct MagasinRecord {
  uint16_t CODE_MAG;
  Text<20> NOM;
  Text<24> VILLE;
};

struct MembreRecord {
  Text<25> NOM;
  Text<18> PRENOM;
  Decimal<13, 0> NO_CARTE;
  int32_t NO_CLIENT;
  uint8_t NO_MEMBRE;
};

struct ObjectifRecord {
  int32_t DATE;
  uint16_t CODE_MAG;
  float REALISE;
};

struct ControlexportRecord {
  uint32_t NO_ENT;
  uint32_t CRC32;
  uint32_t LONGUEUR;
};

// The plug-in's own record of what the import moved in the stock counters for each
// detail line it counted: a line replaced later gives back exactly that, also when a
// counter was floored at 0 or capped.
struct MouvstockRecord {
  uint32_t NO_DETVTE;
  int32_t QTE_VENDUE;  // what the line moved ART:QTE_VENDUE by
  int32_t QTE_REMISE;  // what the line moved ART:QTE_REMISE by
};

// The publication journal: a run that records days as exported in CONTROLEXPORT also
// records, in the same transaction, the file that holds them and how to take them back
// (host/runtime/publication_journal.h). A record stays only while its file is on its
// way to its final name.
struct PublicationRecord {
  uint32_t NO_PUB;
  Text<255> FICHIER;  // the file's final path
  Text<255> ATTENTE;  // its pending path until it is published
  uint32_t RESTE;     // the bytes of the run's own lines at the end of the pending file
  Text<64> MACHINE;   // the workstation and process of the run
  uint32_t PROCESSUS;
};

// One day a publication recorded: what its CONTROLEXPORT record was before the run.
struct PubjourRecord {
  uint32_t NO_PUB;
  uint32_t NO_ENT;
  uint8_t AVANT;  // 1 when the day had a record before the run (CRC32 and LONGUEUR were its values)
  uint32_t CRC32;
  uint32_t LONGUEUR;
};

// Files the windows open and close but whose fields the plug-in never reads.
struct FournisseurRecord {
  uint32_t NO_FOURN;
  Text<30> NOM;
};
struct BonCadRecord {
  uint32_t NO_BON;
};
struct ReBonRecord {
  uint32_t NO_BON;
};

// Record buffers.
extern EntvteRecord EV;
extern DebitRecord DEB;
extern DetvteRecord DVT;
extern ArticleRecord ART;
extern EanartRecord E_ART;
extern CritmodRecord CRM;
extern ModeleRecord MOD;
extern SousFamilleRecord RFS;
extern BankRecord BAN;
extern MagasinRecord MAG;
extern MembreRecord MEM;
extern ObjectifRecord OBJ;
extern ControlexportRecord EX;
extern MouvstockRecord MVS;
extern PublicationRecord PUB;
extern PubjourRecord PJ;
extern FournisseurRecord FOU;
extern BonCadRecord BCD;
extern ReBonRecord RBN;

// Files.
extern RecordFile ENTVTE, DEBIT, DETVTE, ARTICLE, EANART, CRITMOD, MODELE, SOUS_FAMILLE, BANK, MAGASIN, MEMBRE,
    OBJECTIF, CONTROLEXPORT, MOUVSTOCK, PUBLICATION, PUBJOUR, FOURNISSEUR, BON_CAD, RE_BON;

// Keys.
extern const Key EV_K_NO_ENT, EV_K_DATE_MAG, EV_K_MAG_DATE;
extern const Key DEB_K_ENT_CAI_DEB, DEB_K_NO_DEB;
extern const Key DVT_K_NO_DEB, DVT_K_NO_DETVTE;
extern const Key ART_K_CRIT_TAI, ART_K_CRIT_MAG_TAI, ART_K_NO_ART;
extern const Key E_ART_K_EAN13, E_ART_K_HOST_CRIT_TAI;
extern const Key CRM_K_NO_CRITMOD;
extern const Key MOD_K_NO_MODELE;
extern const Key RFS_K_CODE_RFS;
extern const Key BAN_k_ENT_CAI;
extern const Key MAG_K_CODE_MAG;
extern const Key MEM_K_CLIENT_MEMBRE;
extern const Key OBJ_K_DATE_MAG;
extern const Key EX_K_NO_ENT;
extern const Key MVS_K_NO_DETVTE;
extern const Key PUB_K_NO_PUB;
extern const Key PJ_K_PUB;

}  // namespace host
