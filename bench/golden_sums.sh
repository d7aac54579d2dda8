#!/usr/bin/env bash
# Prints a checksum of every file the exports write and of every table of two head
# offices (the one exported, and one that imported its interchange files), on a
# generated head office with a fixed clock. The same behaviour gives the same sums:
# run it before and after a change that must not change what the program does.
#   bench/golden_sums.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
zabowin="$build/zabowin"
# shellcheck source=bench/office_lib.sh
. "$(cd "$(dirname "$0")" && pwd)/office_lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ZABOWIN_NOW=2010-06-10T12:00:00
cd "$work"
quiet() { "$@" >/dev/null 2>&1 || true; }

"$zabowin" -C a init >/dev/null
"$zabowin" -C a demo-data --stores 4 --days 12 --tickets 15 --until 2010-06-09 --seed 7 >/dev/null
mkdir out
map=$(store_map "$zabowin" a)
quiet "$zabowin" -C a export-accounting --from 01/06/2010 --to 09/06/2010 --dir "$work/out"
quiet "$zabowin" -C a export-interchange --date 09/06/2010 --days 12 --map "$map" --dir "$work/out"
quiet "$zabowin" -C a export-dxr --id GOLD --company ZB --date 09/06/2010 --days 12 --map "$map" --dir "$work/out"
quiet "$zabowin" -C a control --file "$work/out/control.csv"

# A second head office with the first one's articles imports every interchange file.
"$zabowin" -C b init >/dev/null
tables_json "$zabowin" a MAGASIN SOUS_FAMILLE MODELE CRITMOD EANART >reference.json
"$zabowin" -C b load "$work/reference.json" >/dev/null
rfs=$(first_rfs "$zabowin" a)
for file in out/VTEN*.txt; do
  quiet "$zabowin" -C b import "$work/$file" --rfs "$rfs" --stock --keep-rfs
done

cd out
for file in *; do
  printf '%s  file %s\n' "$(sha256sum <"$file" | cut -c1-16)" "$file"
done
cd ..
for office in a b; do
  for table in ENTVTE DEBIT DETVTE ARTICLE EANART CRITMOD MODELE SOUS_FAMILLE BANK MAGASIN MEMBRE OBJECTIF \
               CONTROLEXPORT MOUVSTOCK; do
    printf '%s  table %s/%s\n' "$("$zabowin" -C $office dump $table | sha256sum | cut -c1-16)" "$office" "$table"
  done
done
