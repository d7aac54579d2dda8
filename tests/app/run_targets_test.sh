#!/usr/bin/env bash
# ./run.sh builds only the targets it lists: each must be a target of the build ($2), and
# together they must make what `zabowin demo` runs (the program, the host library and
# the module beside it), and no test. run.sh configures with Ninja, so Ninja's own view of
# the build answers.
set -euo pipefail
source_dir=$1 build=$2
line=$(grep -E '^targets=\(' "$source_dir/run.sh") || { echo "run.sh lists no targets"; exit 1; }
eval "$line"
for t in "${targets[@]}"; do
  ninja -C "$build" -t query "$t" >/dev/null 2>&1 || { echo "run.sh builds $t, which the build does not have"; exit 1; }
done
# What building them makes: the targets and everything they are made from.
made=$(printf '%s\n' "${targets[@]}"; ninja -C "$build" -t inputs "${targets[@]}")
for needed in zabowin libzabohost.so librevarevav_evov.so; do
  grep -qE "(^|/)${needed//./\\.}\$" <<<"$made" || { echo "run.sh's targets do not make $needed"; exit 1; }
done
if grep -E '(^|/)[a-z_]*(_test|_bench|gtest)[a-z_.]*$' <<<"$made"; then echo "run.sh builds tests"; exit 1; fi
echo "run.sh builds: ${targets[*]}"
