# What the benchmark scripts read of a generated head office, sourced by them. Each
# function takes the zabowin program and the office's folder first.

# The identity store map of the office ("12=12,17=17"), as the interchange export takes it.
store_map() {
  local stores
  stores=$("$1" -C "$2" dump MAGASIN | grep -o '"CODE_MAG": *[0-9]*' | grep -o '[0-9]*$')
  local map
  map=$(for s in $stores; do printf '%s=%s,' "$s" "$s"; done)
  printf '%s' "${map%,}"
}

# The first sub-family code of the office, as the import's --rfs takes it.
first_rfs() {
  "$1" -C "$2" dump SOUS_FAMILLE | grep -o '"CODE_RFS": *"[^"]*"' | head -1 | sed 's/.*"\([^"]*\)"$/\1/'
}

# The tables named after the folder, dumped as one JSON object that `zabowin load` takes.
tables_json() {
  local zabowin=$1 office=$2 first=1
  shift 2
  printf '{'
  for table in "$@"; do
    [ $first = 1 ] || printf ','
    first=0
    printf '"%s": %s' "$table" "$("$zabowin" -C "$office" dump "$table")"
  done
  printf '}'
}
