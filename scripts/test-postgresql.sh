#!/usr/bin/env bash
# Runs the tests of a build a second time with the head offices' records on PostgreSQL:
# pg_virtualenv makes a throwaway cluster for the run and drops it afterwards. Each test
# folder gets a schema of its own on it (ZABOWIN_DB_PER_FOLDER), so the tests run in
# parallel as they do on SQLite. The desktop and package tests do not touch the records'
# engine and run once, on SQLite.
#   scripts/test-postgresql.sh BUILD_DIR [CTEST_ARGS...]
set -euo pipefail
build=$(cd "$1" && pwd)
shift
version=$(ls /usr/lib/postgresql | sort -n | tail -1)
echo "== The same tests with the records on PostgreSQL $version (pg_virtualenv)"
cd "$build"
# pg_virtualenv sets PGHOST, PGPORT, PGUSER and PGPASSWORD; an empty URL takes them.
pg_virtualenv -v "$version" env ZABOWIN_DB=postgresql:// ZABOWIN_DB_PER_FOLDER=1 \
  ctest --output-on-failure -j "$(nproc)" -E '^(Desktop|Package)\.' "$@"
