// Which database a head office keeps its records in, as the commands that make a head
// office settle it: SQLite ("zabowin.db" in the data folder) unless a PostgreSQL server
// is named, by "init --db URL" or by ZABOWIN_DB. The server's URL is then written under
// [Database] in the folder's "zabowin.ini", so that every later command in the folder,
// and every workstation that opens the folder, uses the same server.
#pragma once

#include <string>

namespace app {

// Settles the database of the head office in the current folder: `given` (the URL of
// --db, may be empty) or ZABOWIN_DB when it names a server. 0, or the exit status with
// the reason printed (2 for a refusal before any work, 1 for a failure):
// for a URL that is not a PostgreSQL one or holds a password, for a --db that ZABOWIN_DB
// contradicts, for a folder whose records are in zabowin.db (migrate moves them), for a
// server that cannot be reached, or when the INI file cannot be written.
int choose_office_database(const std::string& given);

// Where the records of the current folder's head office are, for people: the path of
// "zabowin.db", or the server's URL without its password.
std::string office_database_shown();

// The refusal of a URL holding a password that would be written into zabowin.ini (which
// every workstation reads, and backups keep): where a password is kept instead.
std::string password_refusal(const std::string& url);

}  // namespace app
