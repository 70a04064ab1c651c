#!/usr/bin/env bash
# Sets everything up and starts Velmo on the sample data file demo/sample.mdb,
# with a production plan for the current month and its procurement explosion
# already in the file (発注支援 lists what to order at once). Without a display
# it says so and runs the headless demo through velmo-cli instead. Builds
# only the three programs; scripts/test.sh builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh velmo-cli Velmo Velmo1_2

CLI=./build/cli/velmo-cli
mkdir -p demo
SAMPLE="$PWD/demo/sample.mdb"
DEMO_SETTINGS="$PWD/demo/Velmo.ini"

# --- The sample data file ---------------------------------------------------
# demo/sample.mdb is made afresh on every run from the CSV files in examples/.
rm -f "$SAMPLE.new"
"$CLI" import "$SAMPLE.new" --structure examples/structure.csv --items examples/items.csv \
  --partners examples/partners.csv --header --settings "$DEMO_SETTINGS"
mv -f "$SAMPLE.new" "$SAMPLE"
# -----------------------------------------------------------------------------

echo "Sample data file: $SAMPLE"
"$CLI" info "$SAMPLE" --settings "$DEMO_SETTINGS"

# --- The production plan of the current month and its explosion ---------------
# Shipments and stock of the two desk sets and of the desk frame sold on its
# own; production = shipments - stock. (A body or a top under a planned set
# takes the set's demand, so the plan names the items on top.) The plan's save and the explosion keep
# their marks in the settings file given (the one the program will read).
MONTH=$(date +%Y%m)
PLAN=(--set SET-ED1200-BK=120,10 --set SET-ED1400-WH=80,5 --set ED-1200-WH=30,0)
plan_and_explode() {
  local settings=$1
  echo "== velmo-cli plan $SAMPLE --month $MONTH ${PLAN[*]}   (生産計画: shipments, stock, production)"
  "$CLI" plan "$SAMPLE" --month "$MONTH" "${PLAN[@]}" --settings "$settings"
  echo
  echo "== velmo-cli explode $SAMPLE --month $MONTH   (所要展開: code, need, stock, supply)"
  "$CLI" explode "$SAMPLE" --month "$MONTH" --settings "$settings"
  echo
}

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  # Velmo reopens the data file named in its settings file (Velmo.ini beside
  # the program): point it at the sample, keeping every other line.
  INI=build/app/Velmo.ini
  touch "$INI"
  awk -v path="$SAMPLE" '
    BEGIN { done = 0 }
    /^\[/ { if (insec && !done) { print "PATH=" path "\r"; done = 1 }
            insec = (toupper($0) ~ /^\[DATABASE\]/) }
    insec && toupper($0) ~ /^PATH=/ { if (!done) { print "PATH=" path "\r"; done = 1 }; next }
    { print }
    END { if (!done) { if (!insec) print "[DATABASE]\r"; print "PATH=" path "\r" } }
  ' "$INI" > "$INI.tmp" && mv "$INI.tmp" "$INI"
  plan_and_explode "$INI"
  echo "Starting Velmo on $SAMPLE (生産計画 and 発注支援 hold the plan and the list of $MONTH)"
  exec ./build/app/Velmo
fi

echo "No display (DISPLAY and WAYLAND_DISPLAY are not set): Velmo cannot show its window here."
echo "Running the headless demo through velmo-cli instead."
echo
plan_and_explode "$DEMO_SETTINGS"
echo "== velmo-cli supply $SAMPLE --month $MONTH   (発注支援: units and parts by supplier, packages, amounts)"
"$CLI" supply "$SAMPLE" --month "$MONTH" --settings "$DEMO_SETTINGS"
echo
echo "== velmo-cli supply $SAMPLE --month $MONTH --kbn 0 --set P-MTR-24V=30 --set P-PCB-CTRL=15 --csv demo/supply.csv"
echo "   (stock of two parts entered and saved; parts only; the list written as CSV)"
"$CLI" supply "$SAMPLE" --month "$MONTH" --kbn 0 --set P-MTR-24V=30 --set P-PCB-CTRL=15 --csv demo/supply.csv \
  --settings "$DEMO_SETTINGS"
echo "Procurement list written to demo/supply.csv"
echo
echo "== velmo-cli report supply $SAMPLE --month $MONTH --text   (the printout of 発注支援)"
"$CLI" report supply "$SAMPLE" --month "$MONTH" --text --settings "$DEMO_SETTINGS"
"$CLI" report supply "$SAMPLE" --month "$MONTH" -o demo/supply.pdf --settings "$DEMO_SETTINGS"
echo "Procurement list printed to demo/supply.pdf"
echo
echo "== velmo-cli report items $SAMPLE --text   (the main window's search: every category, no prefix)"
"$CLI" report items "$SAMPLE" --text --settings "$DEMO_SETTINGS"
echo
echo "== velmo-cli report items $SAMPLE --kbn 2,3 --text   (bodies and sets)"
"$CLI" report items "$SAMPLE" --kbn 2,3 --text --settings "$DEMO_SETTINGS"
echo
echo "== velmo-cli report partners $SAMPLE --text   (the partner list)"
"$CLI" report partners "$SAMPLE" --text --settings "$DEMO_SETTINGS"
echo
ROOT=$("$CLI" report items "$SAMPLE" --kbn 3 --text --settings "$DEMO_SETTINGS" | grep -v '^#' | head -n 1 | cut -f 1)
if [ -n "$ROOT" ]; then
  echo "== velmo-cli bom $SAMPLE $ROOT --all-levels   (the structure window's list over all levels)"
  "$CLI" bom "$SAMPLE" "$ROOT" --all-levels --settings "$DEMO_SETTINGS"
  echo
  echo "== velmo-cli report cost $SAMPLE --root $ROOT --text   (the cost table)"
  "$CLI" report cost "$SAMPLE" --root "$ROOT" --text --settings "$DEMO_SETTINGS"
  echo
  PART=$("$CLI" bom "$SAMPLE" "$ROOT" --all-levels --settings "$DEMO_SETTINGS" | awk -F '\t' '$2 == "Parts" { print $1; exit }')
  if [ -n "$PART" ]; then
    echo "== velmo-cli where-used $SAMPLE $PART --all-levels   (the parent search)"
    "$CLI" where-used "$SAMPLE" "$PART" --all-levels --settings "$DEMO_SETTINGS"
    echo
  fi
  "$CLI" report structure "$SAMPLE" --root "$ROOT" -o demo/structure.pdf --settings "$DEMO_SETTINGS"
  echo "Structure table of $ROOT printed to demo/structure.pdf"
fi
"$CLI" report items "$SAMPLE" -o demo/items.pdf --settings "$DEMO_SETTINGS"
echo "Item list printed to demo/items.pdf"
