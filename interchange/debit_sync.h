// The sales days an import changed, and their synchronisation.
#pragma once

#include <cstdint>
#include <set>
#include <utility>

namespace plugin {

// The changed sales days (queue TLISTEJOURNEE): (LJ:CODE_MAG, LJ:DATE) pairs, each once,
// kept sorted by store then date.
using TLISTEJOURNEE = std::set<std::pair<int32_t, int32_t>>;

// For every sales day of LISTEJOURNEE: its OBJECTIF record (created when missing) gets
// the day's realised amount, the sum of its detail-line totals; each ticket whose
// payments less the change given differ from its detail-line totals is logged ("Erreur
// de synchro débit de la Vente du ...") and sets MYERROR. Walks ENTVTE under a progress
// window; GlobalResponse is 1 when the walk reached the end.
//
// Returns false when a record could not be read or an OBJECTIF record could not be
// written (logged as "Erreur objectif ..." or "Erreur de lecture du fichier ...", MYERROR
// set): the walk then stops, and the import takes its work back.
bool CONTROLVENTE(const TLISTEJOURNEE& LISTEJOURNEE, uint8_t& MYERROR);

}  // namespace plugin
