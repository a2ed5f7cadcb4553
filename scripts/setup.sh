#!/usr/bin/env bash
# Installs the Debian packages of the named sets of scripts/packages.txt
# (build, run, screenshots, test); every set when none is named. Only
# missing packages are installed, so a second run is quick.
#   scripts/setup.sh build run
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="$here/packages.txt"

# "set package" for every package line; a line "# [name] ..." opens a set
# (a package above the first such line counts as a test package).
entries=$(awk '
  BEGIN { set = "test" }
  /^[[:space:]]*#[[:space:]]*\[[a-z]+\]/ { match($0, /\[[a-z]+\]/); set = substr($0, RSTART + 1, RLENGTH - 2); next }
  { sub(/#.*/, ""); gsub(/[[:space:]]/, "") }
  $0 != "" { print set, $0 }' "$list")
known=$(awk '{print $1}' <<<"$entries" | sort -u)

sets=("$@")
if ((${#sets[@]} == 0)); then mapfile -t sets <<<"$known"; fi
for s in "${sets[@]}"; do
  if ! grep -qx -- "$s" <<<"$known"; then
    echo "setup: no set \"$s\" in $list (sets: $(echo $known))" >&2
    exit 2
  fi
done
wants() { local s; for s in "${sets[@]}"; do [ "$s" = "$1" ] && return 0; done; return 1; }

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
missing=()
while read -r set package; do
  wants "$set" || continue
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done <<<"$entries"

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Register SQLite's ODBC driver under a fixed name when the package did not.
if dpkg-query -W -f='${Status}' libsqliteodbc 2>/dev/null | grep -q 'install ok installed' &&
  ! odbcinst -q -d -n SQLite3 >/dev/null 2>&1; then
  lib=$(find /usr/lib -name 'libsqlite3odbc.so' 2>/dev/null | head -n 1)
  if [ -n "$lib" ]; then
    printf '[SQLite3]\nDescription=SQLite3 ODBC Driver\nDriver=%s\nSetup=%s\n' "$lib" "$lib" > /tmp/tw-sqlite3-odbc.ini
    $sudo odbcinst -i -d -f /tmp/tw-sqlite3-odbc.ini >/dev/null
    rm -f /tmp/tw-sqlite3-odbc.ini
  fi
fi

# The second peer parser of the SQL dialect tests: node-sql-parser at the
# version the lock file pins, installed beside its adapter script. Debian
# ships npm apart from nodejs; a failed download only makes that test skip.
if wants test; then
  peers="$here/../tests/querybuilder/dialects/peers"
  if ! command -v npm >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm || true
  fi
  if command -v npm >/dev/null 2>&1 && [ ! -f "$peers/node_modules/node-sql-parser/package.json" ]; then
    npm ci --prefix "$peers" --no-audit --no-fund --loglevel=error >/dev/null ||
      echo "setup: node-sql-parser could not be installed; its peer test will be skipped"
  fi
  # mdb-reader, the second reader of the Access files, pinned the same way.
  mdbreader="$here/../tests/engine/mdbreader"
  if command -v npm >/dev/null 2>&1 && [ ! -f "$mdbreader/node_modules/mdb-reader/package.json" ]; then
    npm ci --prefix "$mdbreader" --no-audit --no-fund --loglevel=error >/dev/null ||
      echo "setup: mdb-reader could not be installed; the Access tests read with mdbtools alone"
  fi
fi

# The locales the tests run under besides C.UTF-8: the export round trips
# and the SQL dialects under a comma-decimal one and Turkish, whose dotted
# and dotless i change upper and lower case; the default formats of every
# locale the system can make are read back under those and under French,
# Swiss German, Swedish, both Norwegians (a time without seconds), Russian,
# Arabic, Persian, Hindi and Japanese (a time separator that is a word).
# They are added to /etc/locale.gen as well, so a later locale-gen keeps
# them. The CI build fails a test whose locale is missing.
if wants test; then
  for name in de_DE tr_TR fr_FR de_CH sv_SE nb_NO nn_NO ru_RU ar_EG fa_IR hi_IN ja_JP; do
    if ! locale -a 2>/dev/null | grep -qix "$name.utf-\?8"; then
      echo "setup: making the locale $name.UTF-8"
      if [ -f /etc/locale.gen ] && ! grep -q "^$name.UTF-8 UTF-8" /etc/locale.gen; then
        echo "$name.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
      fi
      $sudo localedef -i "$name" -c -f UTF-8 -A /usr/share/locale/locale.alias "$name.UTF-8"
    fi
  done
fi
