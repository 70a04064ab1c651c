#!/usr/bin/env bash
# Installs the Debian packages Velmo needs to build, test and run, then
# configures and builds it in build/. Safe to run again.
#
#   bash scripts/setup.sh                 # builds everything (programs, tests, benchmarks)
#   bash scripts/setup.sh TARGET...       # builds only these targets (scripts/demo.sh: the programs)
#
# Installing packages needs root: run as root, or as a user with sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(g++ cmake make pkg-config libsqlite3-dev sqlite3 libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev fonts-ipafont-gothic poppler-utils xvfb xauth)
# The code style check (ctest format_check).
PACKAGES+=(clang-format)
# A locale whose decimal mark is a comma: the tests run once more under it.
PACKAGES+=(locales)
# The install and package tests: menu entries, the manual pages, the .deb
# (cpack asks `file` about every file it packs), Debian's checks of it, the
# AppStream metadata, and the windows on a real X server.
PACKAGES+=(desktop-file-utils man-db dpkg-dev file lintian appstream xdotool)
# The server engine: the client library, and the server the tests start.
PACKAGES+=(libpq-dev postgresql postgresql-contrib)
# Spreadsheet files: writing (libxlsxwriter), reading (minizip, expat); LibreOffice's round-trip test.
PACKAGES+=(libxlsxwriter-dev libminizip-dev libexpat1-dev libreoffice-calc-nogui)
# The tests make and take apart workbooks with minizip and zlib.
PACKAGES+=(zlib1g-dev)
# The bar codes of the labels (libzint); the tests read them back with ZXing's reader (ZXingReader).
PACKAGES+=(libzint-dev zxing-cpp-tools)

missing=()
for p in "${PACKAGES[@]}"; do
  [ "$(dpkg-query -W -f '${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || missing+=("$p")
done
need_locale=
locale -a 2>/dev/null | grep -qx 'de_DE.utf8' || need_locale=1

if [ ${#missing[@]} -gt 0 ] || [ -n "$need_locale" ]; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      as_root=""
      [ ${#missing[@]} -eq 0 ] || as_root="apt-get update && apt-get install -y ${missing[*]}"
      if [ -n "$need_locale" ]; then
        # localedef needs the locale sources of the package locales, installed above.
        as_root="${as_root:+$as_root && }localedef -i de_DE -f UTF-8 de_DE.UTF-8"
      fi
      echo "setup.sh: installing needs root and there is no sudo; as root run: $as_root  (then run this again)" >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${SUDO[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y -qq "${missing[@]}"
  fi
  if [ -n "$need_locale" ]; then
    echo "Generating the locale de_DE.UTF-8"
    "${SUDO[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8
  fi
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"
