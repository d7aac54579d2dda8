// The start of every command and of the desk on a head office: the accounting files of
// runs stopped between their commit and their publication are published now, or their
// days taken back (host/library/publication_journal.h), before anything reads the days'
// export states.
#pragma once

namespace app {

// Finishes the interrupted publications, if any. What it did goes into a run log of
// its own ("Reprise des publications interrompues", O.INF or E.INF) and one line on
// standard error naming it. A head office that cannot be read is left to the command,
// which reports it. False when a publication could neither be finished nor taken back.
bool finish_interrupted_publications();

}  // namespace app
