#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it as a user
# would: the programs answer --version and --help without a display, the
# installed velmo-cli works on the sample data and keeps its settings in the
# user's configuration folder, the menu entries and the AppStream metadata
# validate, the manual pages render without warnings, the icons have their
# sizes and the completion loads.
#
# usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION PROGRAMS...
#   PROGRAMS: the programs built in BUILD_DIR (velmo-cli, Velmo, Velmo1_2)
set -euo pipefail
BUILD=$1 SRC=$2 VERSION=$3
shift 3
PROGRAMS=("$@")
source "$SRC/tests/install/checks.sh"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
PREFIX=$TMP/prefix
cmake --install "$BUILD" --prefix "$PREFIX" >"$TMP/install.log" || { cat "$TMP/install.log"; fail "cmake --install failed"; }

check_installed_tree "$PREFIX" "$VERSION" "${PROGRAMS[@]}"

# Completion: loads in a plain bash and offers the commands.
offered=$(bash -c 'source "$1"; COMP_WORDS=(velmo-cli i); COMP_CWORD=1; _velmo_cli; echo "${COMPREPLY[*]}"' _ \
  "$PREFIX/share/bash-completion/completions/velmo-cli")
[ "$offered" = "info import impact item" ] || fail "completion of 'velmo-cli i' offers '$offered'"

echo "install test passed"
