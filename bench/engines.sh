#!/usr/bin/env bash
# The four runs on both engines of the records, over one generated head office: the
# accounting export, the interchange export, the DXR export and the import; prints each
# time (the best of RUNS, the engines taking turns) and the ratio PostgreSQL/SQLite.
# Goal: at most 2. The files written are compared too: both engines must write the same
# bytes.
#
#   bench/engines.sh [BUILD_DIR] [STORES DAYS TICKETS [RUNS]]     (default build 10 60 80 3)
#
# The server is a throwaway cluster made by pg_virtualenv (package postgresql), unless
# ZABOWIN_BENCH_SERVER=1 says the PG* variables already name one whose user may create
# databases.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
stores=${2:-10} days=${3:-60} tickets=${4:-80} runs=${5:-3}
if [ -z "${ZABOWIN_BENCH_SERVER:-}" ]; then
  version=$(ls /usr/lib/postgresql | sort -n | tail -1)
  exec pg_virtualenv -v "$version" env ZABOWIN_BENCH_SERVER=1 "$0" "$build" "$stores" "$days" "$tickets" "$runs"
fi
unset ZABOWIN_DB ZABOWIN_DB_PER_FOLDER
zabowin="$build/zabowin"
# shellcheck source=bench/office_lib.sh
. "$(cd "$(dirname "$0")" && pwd)/office_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export ZABOWIN_NOW=2010-07-01T12:00:00
database=0

# A new head office in folder $1 on engine $2 (sqlite or pg).
new_office() {
  if [ "$2" = pg ]; then
    database=$((database + 1))
    createdb "zabo_bench_$database"
    "$zabowin" -C "$1" init --db "postgresql:///zabo_bench_$database" >/dev/null
  else
    "$zabowin" -C "$1" init >/dev/null
  fi
}

# Seconds taken by a command.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

best() { printf '%s\n' "$@" | sort -g | head -1; }

echo "Head office: $stores stores, $days days, $tickets tickets a day; best of $runs runs"
for engine in sqlite pg; do
  new_office "$engine" "$engine"
  "$zabowin" -C "$engine" demo-data --stores "$stores" --days "$days" --tickets "$tickets" --until 2010-06-30 \
    --seed 5 >/dev/null
done

# The engines take turns, run after run, so that a machine whose speed drifts during the
# benchmark weighs on both alike; each keeps its best time.
declare -A export_time import_time export_times import_times
# The accounting export of every day, into a folder of its own each run.
for run in $(seq "$runs"); do
  for engine in sqlite pg; do
    mkdir -p "out-$engine-$run"
    export_times[$engine]+=" $(timed "$zabowin" -C "$engine" export-accounting --from 01/01/2000 --to 30/06/2010 \
      --dir "$work/out-$engine-$run")"
  done
done
for engine in sqlite pg; do
  # shellcheck disable=SC2086
  export_time[$engine]=$(best ${export_times[$engine]})
done
cmp -s out-sqlite-1/*.CSV out-pg-1/*.CSV || { echo "the two engines wrote different accounting files" >&2; exit 1; }

# The interchange and DXR exports of every store and day, into a folder of their own
# each run.
declare -A vten_time dxr_time vten_times dxr_times
for run in $(seq "$runs"); do
  for engine in sqlite pg; do
    map=$(store_map "$zabowin" "$engine")
    mkdir -p "vten-$engine-$run" "dxr-$engine-$run"
    vten_times[$engine]+=" $(timed "$zabowin" -C "$engine" export-interchange --date 30/06/2010 --days "$days"       --map "$map" --dir "$work/vten-$engine-$run")"
    dxr_times[$engine]+=" $(timed "$zabowin" -C "$engine" export-dxr --id BENCH --company ZB --date 30/06/2010       --days "$days" --map "$map" --dir "$work/dxr-$engine-$run")"
  done
done
for engine in sqlite pg; do
  # shellcheck disable=SC2086
  vten_time[$engine]=$(best ${vten_times[$engine]})
  # shellcheck disable=SC2086
  dxr_time[$engine]=$(best ${dxr_times[$engine]})
done
for kind in vten dxr; do
  [ "$(cat "$kind"-sqlite-1/* | md5sum)" = "$(cat "$kind"-pg-1/* | md5sum)" ] ||
    { echo "the two engines wrote different $kind files" >&2; exit 1; }
done

# The interchange files of the SQLite office, imported into new offices that hold its
# articles.
mkdir vten
"$zabowin" -C sqlite export-interchange --date 30/06/2010 --days "$days" --map "$(store_map "$zabowin" sqlite)" \
  --dir "$work/vten" \
  >/dev/null 2>&1 || true
tables_json "$zabowin" sqlite MAGASIN SOUS_FAMILLE MODELE CRITMOD EANART ARTICLE >reference.json
rfs=$(first_rfs "$zabowin" sqlite)
import_all() {
  for file in "$work"/vten/VTEN*.txt; do "$zabowin" -C "$1" import "$file" --rfs "$rfs" --stock; done
}
for run in $(seq "$runs"); do
  for engine in sqlite pg; do
    new_office "import-$engine-$run" "$engine"
    "$zabowin" -C "import-$engine-$run" load "$work/reference.json" >/dev/null
    import_times[$engine]+=" $(timed import_all "import-$engine-$run")"
  done
done
for engine in sqlite pg; do
  # shellcheck disable=SC2086
  import_time[$engine]=$(best ${import_times[$engine]})
done
for table in ENTVTE DEBIT DETVTE ARTICLE; do
  [ "$("$zabowin" -C import-sqlite-1 dump $table)" = "$("$zabowin" -C import-pg-1 dump $table)" ] ||
    { echo "the two engines imported different $table records" >&2; exit 1; }
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-22s %9s %9s %7s\n' "" "SQLite" "PostgreSQL" "ratio"
printf '%-22s %8.2fs %9.2fs %7s\n' "accounting export" "${export_time[sqlite]}" "${export_time[pg]}" \
  "$(ratio "${export_time[pg]}" "${export_time[sqlite]}")"
printf '%-22s %8.2fs %9.2fs %7s\n' "interchange export" "${vten_time[sqlite]}" "${vten_time[pg]}" \
  "$(ratio "${vten_time[pg]}" "${vten_time[sqlite]}")"
printf '%-22s %8.2fs %9.2fs %7s\n' "DXR export" "${dxr_time[sqlite]}" "${dxr_time[pg]}" \
  "$(ratio "${dxr_time[pg]}" "${dxr_time[sqlite]}")"
printf '%-22s %8.2fs %9.2fs %7s\n' "import ($(ls vten | wc -l) files)" "${import_time[sqlite]}" "${import_time[pg]}" \
  "$(ratio "${import_time[pg]}" "${import_time[sqlite]}")"
