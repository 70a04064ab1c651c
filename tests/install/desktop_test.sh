#!/usr/bin/env bash
# The window programs as a desktop starts them, on a real X server (Xvfb),
# installed into a temporary prefix with a home of their own:
#   - `Velmo FILE` opens FILE instead of the file of the last run, and its
#     caption reads exactly as the program sets it (Qt adds nothing to it);
#   - a FILE that is not a Velmo data file gets the program's refusal;
#   - `Velmo1_2 SOURCE TARGET` fills its two boxes: 実行 converts SOURCE into
#     TARGET at once.
# Every window and box on the screen must carry one of the captions expected.
#
# usage: desktop_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
BUILD=$1 SRC=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
if [ -z "${VELMO_DESKTOP_TEST_DISPLAY:-}" ]; then
  # -noreset: the server would reset when its last client goes (a program
  # stopped here), and a program connecting at that moment aborts.
  exec env VELMO_DESKTOP_TEST_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$@"
fi

TMP=$(mktemp -d)
PIDS=()
cleanup() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$TMP"
}
trap cleanup EXIT
cmake --install "$BUILD" --prefix "$TMP/prefix" >"$TMP/install.log" || { cat "$TMP/install.log"; fail "cmake --install failed"; }
BIN=$TMP/prefix/bin
export HOME=$TMP/home QT_QPA_PLATFORM=xcb
unset XDG_CONFIG_HOME
mkdir -p "$HOME/.config/velmo"
cd "$TMP"

# The names of the windows on the screen, one a line.
window_names() {
  local id
  for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    xdotool getwindowname "$id" 2>/dev/null || true
  done
}
# Waits until a window of exactly this name is on the screen; prints its id.
wait_window() {
  local name=$1 i id
  for i in $(seq 1 300); do
    for id in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
      if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$name" ]; then
        echo "$id"
        return 0
      fi
    done
    sleep 0.2
  done
  fail "no window named '$name'; on the screen: $(window_names | tr '\n' '|')"
}
# Every window on the screen carries one of the names given.
only_windows() {
  local name ok n
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    ok=
    for n in "$@"; do [ "$name" = "$n" ] && ok=1; done
    [ -n "$ok" ] || fail "a window is named '$name'; expected one of: $*"
  done < <(window_names)
}
stop() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

"$BIN/velmo-cli" import sample.mdb --structure "$SRC/examples/structure.csv" --items "$SRC/examples/items.csv" \
  --partners "$SRC/examples/partners.csv" --header >/dev/null 2>&1 || fail "velmo-cli import failed"
"$BIN/velmo-cli" new last.mdb >/dev/null 2>&1 || fail "velmo-cli new failed"
printf '[DATABASE]\r\nPATH=%s\r\n' "$TMP/last.mdb" >"$HOME/.config/velmo/Velmo.ini"

# A data file given by a relative name: opened in place of last.mdb, its
# full path in the caption.
"$BIN/Velmo" sample.mdb 2>"$TMP/velmo.err" &
PIDS+=($!)
wait_window "構成表管理ﾌﾟﾛｸﾞﾗﾑ [$TMP/sample.mdb]" >/dev/null
only_windows "構成表管理ﾌﾟﾛｸﾞﾗﾑ [$TMP/sample.mdb]"
stop "${PIDS[-1]}"

# A text file: the open error in its box, and no file open.
printf 'not a data file\n' >notes.mdb
"$BIN/Velmo" notes.mdb 2>"$TMP/velmo.err" &
PIDS+=($!)
wait_window "アプリケーション エラー" >/dev/null
wait_window "構成表管理プログラム" >/dev/null
only_windows "アプリケーション エラー" "構成表管理プログラム"
grep -q "$TMP/notes.mdb" "$TMP/velmo.err" || fail "the refusal does not name the file: $(cat "$TMP/velmo.err")"
stop "${PIDS[-1]}"
[ "$(cat notes.mdb)" = "not a data file" ] || fail "the refused file was changed"

# Velmo1_2 with both names: 実行 alone converts.
cp "$SRC/examples/sample-v1.mdb" old.mdb
"$BIN/Velmo1_2" old.mdb converted.mdb 2>"$TMP/convert.err" &
PIDS+=($!)
id=$(wait_window "Velmoﾃﾞｰﾀ変換")
only_windows "Velmoﾃﾞｰﾀ変換"
# 実行 (btnOK) lies at 160,128 and is 75 by 25.
xdotool mousemove --window "$id" 197 140 click 1
wait_window "情報" >/dev/null
only_windows "Velmoﾃﾞｰﾀ変換" "情報"
stop "${PIDS[-1]}"
out=$("$BIN/velmo-cli" info converted.mdb) || fail "the target is not a data file: $(cat "$TMP/convert.err")"
[[ $out == "version: 2"* ]] || fail "the target was not converted: $out"

echo "desktop test passed"
