#!/usr/bin/env bash
# scripts/setup.sh run by an ordinary user on a machine without sudo (a
# minimal Debian): it says in one line what to run as root instead, and
# stops with a non-zero status before building anything.
#
# usage: setup_test.sh SOURCE_DIR
set -euo pipefail
SRC=$1

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
# A machine where nothing is installed yet, seen by user 1000, with no sudo
# and no cmake on the PATH: only the tools the script needs before it builds.
mkdir "$TMP/bin"
printf '#!/bin/sh\necho 1000\n' >"$TMP/bin/id"
printf '#!/bin/sh\nexit 1\n' >"$TMP/bin/dpkg-query"
printf '#!/bin/sh\necho C\necho POSIX\n' >"$TMP/bin/locale"
chmod +x "$TMP/bin/"*
for tool in dirname grep cat; do ln -s "$(command -v "$tool")" "$TMP/bin/$tool"; done

rc=0
env -i PATH="$TMP/bin" HOME="$TMP" "$BASH" "$SRC/scripts/setup.sh" >"$TMP/out" 2>"$TMP/err" || rc=$?
[ "$rc" -ne 0 ] || fail "setup.sh went on without root and sudo"
[ ! -s "$TMP/out" ] || fail "setup.sh printed on standard output: $(cat "$TMP/out")"
[ "$(wc -l <"$TMP/err")" -eq 1 ] || fail "setup.sh said more than one line: $(cat "$TMP/err")"
err=$(cat "$TMP/err")
for what in "as root run: apt-get update && apt-get install -y g++ cmake" " lintian " "postgresql-contrib" \
            "localedef -i de_DE -f UTF-8 de_DE.UTF-8"; do
  [[ $err == *"$what"* ]] || fail "setup.sh does not say '$what': $err"
done

echo "setup test passed"
