#!/usr/bin/env bash
# Builds the Debian package from the built tree (cpack -G DEB, into a
# temporary folder), checks its control data and its file list, runs lintian
# on it when lintian is installed, and runs the programs from the unpacked
# package.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION PROGRAMS...
set -euo pipefail
BUILD=$1 SRC=$2 VERSION=$3
shift 3
PROGRAMS=("$@")
source "$SRC/tests/install/checks.sh"

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
(cd "$BUILD" && cpack -G DEB -B "$TMP/out" >"$TMP/cpack.log" 2>&1) || { cat "$TMP/cpack.log"; fail "cpack failed"; }
debs=("$TMP"/out/velmo_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no velmo_*.deb: $(ls "$TMP/out")"
DEB=${debs[0]}
[[ $(basename "$DEB") == "velmo_${VERSION}-"*.deb ]] || fail "package file $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
[ "$(field Package)" = velmo ] || fail "Package: $(field Package)"
# The project version and the revision of its packaging.
[[ $(field Version) =~ ^${VERSION//./\\.}-[0-9]+$ ]] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[ -n "$(field Section)" ] || fail "no Section"
[[ $(field Homepage) == https://* ]] || fail "Homepage: $(field Homepage)"
# Dependencies come from the binaries (the libraries they link), and for the
# windows also what they load without linking.
depends=$(field Depends)
for lib in libc6 libstdc++6 libsqlite3-0 libpq5 libxlsxwriter4 libminizip1 libexpat1; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
if has_program Velmo; then
  # libzint draws the labels' bar codes (the windows and velmo-cli's PDF module).
  for p in libqt6widgets6 libzint2.11 qt6-qpa-plugins fonts-ipafont-gothic; do
    [[ $depends == *"$p"* ]] || fail "Depends lacks $p: $depends"
  done
  # The Japanese texts of Qt's own dialogs: wanted, not needed.
  [ "$(field Recommends)" = qt6-translations-l10n ] || fail "Recommends: $(field Recommends)"
fi
description=$(field Description)
grep -q 'bill-of-materials' <<<"$description" || fail "no English description: $description"
grep -q '構成表' <<<"$description" || fail "no Japanese description: $description"

dpkg-deb -c "$DEB" >"$TMP/contents" || fail "dpkg-deb -c failed"
expect=(./usr/share/bash-completion/completions/velmo-cli
        ./usr/share/doc/velmo/copyright ./usr/share/doc/velmo/changelog.Debian.gz)
for p in "${PROGRAMS[@]}"; do expect+=("./usr/bin/$p" "./usr/share/man/man1/$p.1.gz"); done
if has_program Velmo; then
  expect+=(./usr/share/applications/velmo.desktop ./usr/share/velmo/Help/index.html
           ./usr/share/icons/hicolor/scalable/apps/velmo.svg ./usr/share/icons/hicolor/48x48/apps/velmo.png
           ./usr/share/metainfo/example.velmo.Velmo.metainfo.xml ./usr/lib/velmo/modules/velmo-pdf.so)
fi
has_program Velmo1_2 && expect+=(./usr/share/applications/velmo1_2.desktop)
for f in "${expect[@]}"; do
  grep -q " $f\$" "$TMP/contents" || fail "the package lacks $f"
done
# Owned by root, as every file of a package must be.
if grep -v ' root/root ' "$TMP/contents" | grep -q .; then fail "files not owned by root: $(grep -v ' root/root ' "$TMP/contents")"; fi

# Debian's own checks of a package: no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$DEB" >"$TMP/lintian.txt" 2>&1 || fail "lintian: $(cat "$TMP/lintian.txt")"
  if grep -q '^[EW]: ' "$TMP/lintian.txt"; then fail "lintian: $(cat "$TMP/lintian.txt")"; fi
fi

dpkg-deb -x "$DEB" "$TMP/root"
check_installed_tree "$TMP/root/usr" "$VERSION" "${PROGRAMS[@]}"
# The metadata against the menu entries it names, as a software centre reads
# the installed tree.
if has_program Velmo; then
  out=$(appstreamcli validate-tree --no-net "$TMP/root" 2>&1) || fail "appstreamcli validate-tree: $out"
fi

echo "package test passed"
