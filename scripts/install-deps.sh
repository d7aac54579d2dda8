#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when one is missing, and
# the extra packages named as arguments (fuzz/run.sh asks for clang and libFuzzer).
# As root it runs apt-get; otherwise it prints the exact command to run and fails.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libsqlite3-dev sqlite3 libpq-dev postgresql libcli11-dev
          nlohmann-json3-dev libsimpleini-dev libgtest-dev binutils dpkg-dev qtbase5-dev libqt5svg5-dev qttranslations5-l10n
          xvfb openbox xdotool imagemagick x11-utils strace "$@")

missing=()
for p in "${packages[@]}"; do
  if [[ $(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true) != *"install ok installed"* ]]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
# One line says what is installed; apt's own output goes to a file, shown only when it fails.
echo "Installing ${missing[*]} (apt-get; its output in /tmp/zabowin-apt.log)" >&2
export DEBIAN_FRONTEND=noninteractive
if ! { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; } >/tmp/zabowin-apt.log 2>&1; then
  cat /tmp/zabowin-apt.log >&2
  exit 1
fi
