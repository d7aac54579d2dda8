#!/usr/bin/env bash
# The long run of the engines' differential test: SEQUENCES seeded random sequences of
# every record-store operation on SQLite and on PostgreSQL side by side, every answer
# compared (the test pass runs 120). A failing seed prints its shortest sequence.
#
#   bench/engines_differential.sh [BUILD_DIR] [SEQUENCES] [FIRST_SEED]   (default build 20000 1)
#
# The server is a throwaway cluster made by pg_virtualenv (package postgresql).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
sequences=${2:-20000} seed=${3:-1}
version=$(ls /usr/lib/postgresql | sort -n | tail -1)
cd "$build"
exec pg_virtualenv -v "$version" env ZABOWIN_DB=postgresql:// ZABOWIN_DB_PER_FOLDER=1 \
  ZABOWIN_DIFF_SEQUENCES="$sequences" ZABOWIN_DIFF_SEED="$seed" \
  ./host_records_test --gtest_filter='EnginesSideBySide.*'
