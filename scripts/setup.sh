#!/usr/bin/env bash
# Installs every Debian package that the build, the program and the tests
# need. Only missing packages are installed, so a second run is quick.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$here/packages.txt" | grep -v '^$')
missing=()
for p in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Register SQLite's ODBC driver under a fixed name when the package did not.
if ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  lib=$(find /usr/lib -name 'libsqlite3odbc.so' 2>/dev/null | head -n 1)
  if [ -n "$lib" ]; then
    printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n' "$lib" "$lib" > /tmp/tw-sqlite3-odbc.ini
    sudo=""; if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo odbcinst -i -d -f /tmp/tw-sqlite3-odbc.ini >/dev/null
    rm -f /tmp/tw-sqlite3-odbc.ini
  fi
fi

# The second peer parser of the SQL dialect tests: node-sql-parser at the
# version the lock file pins, installed beside its adapter script. Debian
# ships npm apart from nodejs; a failed download only makes that test skip.
peers="$here/../tests/querybuilder/dialects/peers"
if ! command -v npm >/dev/null 2>&1; then
  sudo=""; if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm || true
fi
if command -v npm >/dev/null 2>&1 && [ ! -f "$peers/node_modules/node-sql-parser/package.json" ]; then
  npm ci --prefix "$peers" --no-audit --no-fund --loglevel=error >/dev/null ||
    echo "setup: node-sql-parser could not be installed; its peer test will be skipped"
fi
