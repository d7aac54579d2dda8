/*
 * Defines the host's record files: a global buffer struct for each, a FileSchema giving its names,
 * buffer size, fields with type and width, and keys, then the RecordFile joining each schema to
 * its buffer and the Key objects naming each file's keys. Within this one translation unit,
 * globals are initialised in the order written, so every buffer and schema exists before the
 * RecordFile that takes its address, and every file before its Keys; reordering these blocks would
 * break that.
 */
#include "host/store/records.h"

#include <cstddef>

namespace host {

// One buffer per file, named as the second string of its schema; load_records fills it field by
// field and dump_records reads it, each field at its offset.
EntvteRecord EV;
DebitRecord DEB;
DetvteRecord DVT;
ArticleRecord ART;
EanartRecord E_ART;
CritmodRecord CRM;
ModeleRecord MOD;
SousFamilleRecord RFS;
BankRecord BAN;
MagasinRecord MAG;
MembreRecord MEM;
ObjectifRecord OBJ;
ControlexportRecord EX;
MouvstockRecord MVS;
PublicationRecord PUB;
PubjourRecord PJ;
FournisseurRecord FOU;
BonCadRecord BCD;
ReBonRecord RBN;

namespace {

using FT = FieldType;

// The three names are the file's, its buffer's and its table's in the store; only CONTROLEXPORT's
// differ. A text's number is its width in bytes: LIBELLE holds at most 32 Windows-1252 characters,
// blank-padded to 32. NO_ENT is a ULONG, 0 to 4294967295; ETAT is a byte, 0 to 255.
const FileSchema kEntvte{"ENTVTE",
                         "EV",
                         "ENTVTE",
                         sizeof(EntvteRecord),
                         {HOST_FIELD(EntvteRecord, DATE_ENT, kDate), HOST_FIELD(EntvteRecord, ETAT, kByte),
                          HOST_FIELD(EntvteRecord, CODE_MAG, kUShort), HOST_FIELD(EntvteRecord, LIBELLE, kText, 32),
                          HOST_FIELD(EntvteRecord, NO_ENT, kULong)},
                         {{"K_NO_ENT", {{"NO_ENT"}}, true},
                          {"K_DATE_MAG", {{"DATE_ENT", true}, {"CODE_MAG"}}},
                          {"K_MAG_DATE", {{"CODE_MAG"}, {"DATE_ENT"}}}}};

// For a decimal the numbers are digits, then decimals: RENDU (7, 2) takes at most two decimals and
// a scaled value within ±9999999, while the MONTANT fields (9, 2) allow ±999999999. The payment
// types are 3-byte texts, so "AB" is blank-padded to 3.
const FileSchema kDebit{
    "DEBIT",
    "DEB",
    "DEBIT",
    sizeof(DebitRecord),
    {HOST_FIELD(DebitRecord, NO_TICKET, kUShort), HOST_FIELD(DebitRecord, CAISSE, kByte),
     HOST_FIELD(DebitRecord, CODE_DEB, kUShort), HOST_FIELD(DebitRecord, RENDU, kDecimal, 7, 2),
     HOST_FIELD(DebitRecord, TYPE_REG1, kText, 3), HOST_FIELD(DebitRecord, MONTANT1, kDecimal, 9, 2),
     HOST_FIELD(DebitRecord, TYPE_REG2, kText, 3), HOST_FIELD(DebitRecord, MONTANT2, kDecimal, 9, 2),
     HOST_FIELD(DebitRecord, TYPE_REG3, kText, 3), HOST_FIELD(DebitRecord, MONTANT3, kDecimal, 9, 2),
     HOST_FIELD(DebitRecord, TYPE_REG4, kText, 3), HOST_FIELD(DebitRecord, MONTANT4, kDecimal, 9, 2),
     HOST_FIELD(DebitRecord, LIB, kText, 20), HOST_FIELD(DebitRecord, NO_CLIENT, kULong),
     HOST_FIELD(DebitRecord, NO_ENT, kULong), HOST_FIELD(DebitRecord, NO_DEBIT, kULong),
     HOST_FIELD(DebitRecord, NO_MEMBRE, kByte), HOST_FIELD(DebitRecord, MAJ, kByte)},
    {{"K_ENT_CAI_DEB", {{"NO_ENT"}, {"CAISSE"}, {"NO_TICKET"}}}, {"K_NO_DEB", {{"NO_DEBIT"}}, true}}};

// CODE_EAN (13, 0) has no decimals: load takes a JSON integer or a digit string, dump writes an
// integer back, and 13 digits fit the 64-bit storage decimals get. QTE is a short, so a negative
// quantity loads, within −32768 to 32767. HEURE takes "HH:MM:SS" or a host time.
const FileSchema kDetvte{
    "DETVTE",
    "DVT",
    "DETVTE",
    sizeof(DetvteRecord),
    {HOST_FIELD(DetvteRecord, CODE_MAG, kUShort), HOST_FIELD(DetvteRecord, CODE_VEND, kUShort),
     HOST_FIELD(DetvteRecord, DATE_VTE, kDate), HOST_FIELD(DetvteRecord, QTE, kShort),
     HOST_FIELD(DetvteRecord, PV, kDecimal, 9, 2), HOST_FIELD(DetvteRecord, PVT, kDecimal, 9, 2),
     HOST_FIELD(DetvteRecord, PA, kDecimal, 9, 2), HOST_FIELD(DetvteRecord, CODE_EAN, kDecimal, 13, 0),
     HOST_FIELD(DetvteRecord, CODE_RFS, kText, 3), HOST_FIELD(DetvteRecord, HEURE, kTime),
     HOST_FIELD(DetvteRecord, MAJ, kByte), HOST_FIELD(DetvteRecord, TYPE, kByte),
     HOST_FIELD(DetvteRecord, LIB, kText, 20), HOST_FIELD(DetvteRecord, NO_CRITMOD, kULong),
     HOST_FIELD(DetvteRecord, TAILLE, kByte), HOST_FIELD(DetvteRecord, NO_DEBIT, kULong),
     HOST_FIELD(DetvteRecord, NO_DETVTE, kULong)},
    {{"K_NO_DEB", {{"NO_DEBIT"}}}, {"K_NO_DETVTE", {{"NO_DETVTE"}}, true}}};

// The quantities here are unsigned shorts, 0 to 65535: a negative count is refused, unlike
// MOUVSTOCK's signed long quantities.
const FileSchema kArticle{
    "ARTICLE",
    "ART",
    "ARTICLE",
    sizeof(ArticleRecord),
    {HOST_FIELD(ArticleRecord, CODE_MAG, kUShort), HOST_FIELD(ArticleRecord, TAILLE, kByte),
     HOST_FIELD(ArticleRecord, PTR_VTE, kUShort), HOST_FIELD(ArticleRecord, QTE_VENDUE, kUShort),
     HOST_FIELD(ArticleRecord, QTE_REMISE, kUShort), HOST_FIELD(ArticleRecord, DATE_DER_VTE, kDate),
     HOST_FIELD(ArticleRecord, NO_CRITMOD, kULong), HOST_FIELD(ArticleRecord, NO_ART, kULong)},
    {{"K_CRIT_TAI", {{"NO_CRITMOD"}, {"TAILLE"}}},
     {"K_CRIT_MAG_TAI", {{"NO_CRITMOD"}, {"CODE_MAG"}, {"TAILLE"}}},
     {"K_NO_ART", {{"NO_ART"}}, true}}};

// EAN13 (13, 0) is the same 13-digit kind as DETVTE's CODE_EAN.
const FileSchema kEanart{"EANART",
                         "E_ART",
                         "EANART",
                         sizeof(EanartRecord),
                         {HOST_FIELD(EanartRecord, EAN13, kDecimal, 13, 0),
                          HOST_FIELD(EanartRecord, NO_CRITMOD, kULong), HOST_FIELD(EanartRecord, TAILLE, kByte)},
                         // The last key is the host's own, for looking up an article's bar codes.
                         {{"K_EAN13", {{"EAN13"}}}, {"K_HOST_CRIT_TAI", {{"NO_CRITMOD"}, {"TAILLE"}}}}};

const FileSchema kCritmod{"CRITMOD",
                          "CRM",
                          "CRITMOD",
                          sizeof(CritmodRecord),
                          {HOST_FIELD(CritmodRecord, NO_MODELE, kULong), HOST_FIELD(CritmodRecord, NO_CRITMOD, kULong)},
                          {{"K_NO_CRITMOD", {{"NO_CRITMOD"}}}}};

// CODE_RFS is 3 bytes wide, the same width as SOUS_FAMILLE's key field.
const FileSchema kModele{"MODELE",
                         "MOD",
                         "MODELE",
                         sizeof(ModeleRecord),
                         {HOST_FIELD(ModeleRecord, CODE_RFS, kText, 3), HOST_FIELD(ModeleRecord, NO_MODELE, kULong),
                          HOST_FIELD(ModeleRecord, LIBELLE, kText, 30)},
                         {{"K_NO_MODELE", {{"NO_MODELE"}}}}};

const FileSchema kSousFamille{
    "SOUS_FAMILLE",
    "RFS",
    "SOUS_FAMILLE",
    sizeof(SousFamilleRecord),
    {HOST_FIELD(SousFamilleRecord, CODE_RFS, kText, 3), HOST_FIELD(SousFamilleRecord, LIBELLE, kText, 30)},
    {{"K_CODE_RFS", {{"CODE_RFS"}}}}};

// NO_ENT is a signed long here but a ULONG in ENTVTE: 3000000000 loads into ENTVTE and is refused
// here. MONTANT is a double written straight into the buffer, with no range check. The key's name
// begins with a lowercase k, and BAN_k_ENT_CAI below spells it the same way.
const FileSchema kBank{"BANK",
                       "BAN",
                       "BANK",
                       sizeof(BankRecord),
                       {HOST_FIELD(BankRecord, NO_ENT, kLong), HOST_FIELD(BankRecord, CAISSE, kByte),
                        HOST_FIELD(BankRecord, MONTANT, kReal)},
                       {{"k_ENT_CAI", {{"NO_ENT"}, {"CAISSE"}}}}};

const FileSchema kMagasin{"MAGASIN",
                          "MAG",
                          "MAGASIN",
                          sizeof(MagasinRecord),
                          {HOST_FIELD(MagasinRecord, CODE_MAG, kUShort), HOST_FIELD(MagasinRecord, NOM, kText, 20),
                           HOST_FIELD(MagasinRecord, VILLE, kText, 24)},
                          {{"K_CODE_MAG", {{"CODE_MAG"}}}}};

// NO_CARTE (13, 0) holds up to 13 digits; NO_CLIENT is signed here, unlike DEBIT's NO_CLIENT,
// which is a ULONG.
const FileSchema kMembre{"MEMBRE",
                         "MEM",
                         "MEMBRE",
                         sizeof(MembreRecord),
                         {HOST_FIELD(MembreRecord, NOM, kText, 25), HOST_FIELD(MembreRecord, PRENOM, kText, 18),
                          HOST_FIELD(MembreRecord, NO_CARTE, kDecimal, 13, 0),
                          HOST_FIELD(MembreRecord, NO_CLIENT, kLong), HOST_FIELD(MembreRecord, NO_MEMBRE, kByte)},
                         {{"K_CLIENT_MEMBRE", {{"NO_CLIENT"}, {"NO_MEMBRE"}}}}};

// DATE takes "YYYY-MM-DD" or a day number; REALISE is a short real, a float, so a loaded number
// keeps only float precision.
const FileSchema kObjectif{"OBJECTIF",
                           "OBJ",
                           "OBJECTIF",
                           sizeof(ObjectifRecord),
                           {HOST_FIELD(ObjectifRecord, DATE, kDate), HOST_FIELD(ObjectifRecord, CODE_MAG, kUShort),
                            HOST_FIELD(ObjectifRecord, REALISE, kSReal)},
                           {{"K_DATE_MAG", {{"DATE"}, {"CODE_MAG"}}}}};

// The plug-in's own file of exported-day checksums, stored under the name "CONTROLE".
const FileSchema kControlexport{
    "CONTROLEXPORT",
    "EX",
    "CONTROLE",
    sizeof(ControlexportRecord),
    {HOST_FIELD(ControlexportRecord, NO_ENT, kULong), HOST_FIELD(ControlexportRecord, CRC32, kULong),
     HOST_FIELD(ControlexportRecord, LONGUEUR, kULong)},
    {{"K_NO_ENT", {{"NO_ENT"}}}}};

// The plug-in's own file of the import's stock moves, one record per counted line.
const FileSchema kMouvstock{
    "MOUVSTOCK",
    "MVS",
    "MOUVSTOCK",
    sizeof(MouvstockRecord),
    {HOST_FIELD(MouvstockRecord, NO_DETVTE, kULong), HOST_FIELD(MouvstockRecord, QTE_VENDUE, kLong),
     HOST_FIELD(MouvstockRecord, QTE_REMISE, kLong)},
    {{"K_NO_DETVTE", {{"NO_DETVTE"}}, true}}};

// The publication journal and the days of each publication.
const FileSchema kPublication{
    "PUBLICATION",
    "PUB",
    "PUBLICATION",
    sizeof(PublicationRecord),
    {HOST_FIELD(PublicationRecord, NO_PUB, kULong), HOST_FIELD(PublicationRecord, FICHIER, kText, 255),
     HOST_FIELD(PublicationRecord, ATTENTE, kText, 255), HOST_FIELD(PublicationRecord, RESTE, kULong),
     HOST_FIELD(PublicationRecord, MACHINE, kText, 64), HOST_FIELD(PublicationRecord, PROCESSUS, kULong)},
    {{"K_NO_PUB", {{"NO_PUB"}}, true}}};

// AVANT is a byte, 0 to 255; K_PUB orders a publication's days by NO_ENT.
const FileSchema kPubjour{
    "PUBJOUR",
    "PJ",
    "PUBJOUR",
    sizeof(PubjourRecord),
    {HOST_FIELD(PubjourRecord, NO_PUB, kULong), HOST_FIELD(PubjourRecord, NO_ENT, kULong),
     HOST_FIELD(PubjourRecord, AVANT, kByte), HOST_FIELD(PubjourRecord, CRC32, kULong),
     HOST_FIELD(PubjourRecord, LONGUEUR, kULong)},
    {{"K_PUB", {{"NO_PUB"}, {"NO_ENT"}}}}};

const FileSchema kFournisseur{
    "FOURNISSEUR",
    "FOU",
    "FOURNISSEUR",
    sizeof(FournisseurRecord),
    {HOST_FIELD(FournisseurRecord, NO_FOURN, kULong), HOST_FIELD(FournisseurRecord, NOM, kText, 30)},
    {{"K_NO_FOURN", {{"NO_FOURN"}}}}};

// BON_CAD and RE_BON share the same single ULONG field and a key of the same name; key names
// belong to their file, so the two do not clash.
const FileSchema kBonCad{"BON_CAD",
                         "BCD",
                         "BON_CAD",
                         sizeof(BonCadRecord),
                         {HOST_FIELD(BonCadRecord, NO_BON, kULong)},
                         {{"K_NO_BON", {{"NO_BON"}}}}};

const FileSchema kReBon{"RE_BON",
                        "RBN",
                        "RE_BON",
                        sizeof(ReBonRecord),
                        {HOST_FIELD(ReBonRecord, NO_BON, kULong)},
                        {{"K_NO_BON", {{"NO_BON"}}}}};

}  // namespace

// Each RecordFile pairs a schema with the buffer it reads into and writes from; the buffer's type
// must be the one whose sizeof the schema records.
RecordFile ENTVTE(kEntvte, &EV);
RecordFile DEBIT(kDebit, &DEB);
RecordFile DETVTE(kDetvte, &DVT);
RecordFile ARTICLE(kArticle, &ART);
RecordFile EANART(kEanart, &E_ART);
RecordFile CRITMOD(kCritmod, &CRM);
RecordFile MODELE(kModele, &MOD);
RecordFile SOUS_FAMILLE(kSousFamille, &RFS);
RecordFile BANK(kBank, &BAN);
RecordFile MAGASIN(kMagasin, &MAG);
RecordFile MEMBRE(kMembre, &MEM);
RecordFile OBJECTIF(kObjectif, &OBJ);
// CONTROLEXPORT's records live in the store's table named CONTROLE, as its schema's third name
// says.
RecordFile CONTROLEXPORT(kControlexport, &EX);
// MOUVSTOCK's quantities are signed longs, so a move may be negative, unlike ARTICLE's unsigned
// counts.
RecordFile MOUVSTOCK(kMouvstock, &MVS);
// PUBLICATION's FICHIER and ATTENTE are 255-byte texts: a longer one, or one with a character
// Windows-1252 lacks, fails to load.
RecordFile PUBLICATION(kPublication, &PUB);
RecordFile PUBJOUR(kPubjour, &PJ);
RecordFile FOURNISSEUR(kFournisseur, &FOU);
RecordFile BON_CAD(kBonCad, &BCD);
RecordFile RE_BON(kReBon, &RBN);

// Each Key names one key of its file's schema, spelled as there. The C++ name joins the buffer's
// name and the key's, which keeps DEB_K_NO_DEB and DVT_K_NO_DEB apart although DEBIT and DETVTE
// both have a K_NO_DEB key.
const Key EV_K_NO_ENT(ENTVTE, "K_NO_ENT"), EV_K_DATE_MAG(ENTVTE, "K_DATE_MAG"), EV_K_MAG_DATE(ENTVTE, "K_MAG_DATE");
const Key DEB_K_ENT_CAI_DEB(DEBIT, "K_ENT_CAI_DEB"), DEB_K_NO_DEB(DEBIT, "K_NO_DEB");
const Key DVT_K_NO_DEB(DETVTE, "K_NO_DEB"), DVT_K_NO_DETVTE(DETVTE, "K_NO_DETVTE");
const Key ART_K_CRIT_TAI(ARTICLE, "K_CRIT_TAI"), ART_K_CRIT_MAG_TAI(ARTICLE, "K_CRIT_MAG_TAI"),
    ART_K_NO_ART(ARTICLE, "K_NO_ART");
const Key E_ART_K_EAN13(EANART, "K_EAN13"), E_ART_K_HOST_CRIT_TAI(EANART, "K_HOST_CRIT_TAI");
const Key CRM_K_NO_CRITMOD(CRITMOD, "K_NO_CRITMOD");
const Key MOD_K_NO_MODELE(MODELE, "K_NO_MODELE");
const Key RFS_K_CODE_RFS(SOUS_FAMILLE, "K_CODE_RFS");
const Key BAN_k_ENT_CAI(BANK, "k_ENT_CAI");
const Key MAG_K_CODE_MAG(MAGASIN, "K_CODE_MAG");
const Key MEM_K_CLIENT_MEMBRE(MEMBRE, "K_CLIENT_MEMBRE");
const Key OBJ_K_DATE_MAG(OBJECTIF, "K_DATE_MAG");
const Key EX_K_NO_ENT(CONTROLEXPORT, "K_NO_ENT");
const Key MVS_K_NO_DETVTE(MOUVSTOCK, "K_NO_DETVTE");
const Key PUB_K_NO_PUB(PUBLICATION, "K_NO_PUB");
const Key PJ_K_PUB(PUBJOUR, "K_PUB");

}  // namespace host
