#!/usr/bin/env bash
# Many desks working on one data store at once for a given time, each desk a
# velmo-cli with its own settings file, in a mix of what an office does:
#   read     bom and where-used over all levels, info
#   item     item saves (a one-row item import changing the desk's own item's price)
#   line     structure edits by 一括置換: each pair of line desks moves a child
#            back and forth so that, were both moves let through at once, the
#            two parents would hold each other (a loop)
#   copy     構成コピー into the desk's own empty item, then its lines removed
#   plan     production plan saves (the desk's own item)
#   explode  explosions of the month
#   stock    stock saves of the procurement list (the desk's own part)
# Desk n takes the role n mod 8 of: read line line plan explode item copy stock.
#
# The desks that change the plan, items or the structure stop three seconds
# before the others, so that the month can end current.
#
# At the end it checks, and reports:
#  - no run crashed or hung, every refusal exited 1 with a message (bad = 0);
#  - every save reported is in the data: each item, plan and stock desk's last
#    saved value is stored;
#  - no loop is stored, and no read met one during the run;
#  - on a file, no refusal "使用中" came at once (under 1 s: a writer waits
#    for the write lock before it gives up);
#  - the month reads current only if a fresh explosion of a copy of the data
#    gives the same procurement list;
#  - on a server, a one-row import renews no statistics (no ANALYZE);
# and prints the refusals by message over all desks. Exit status 0 when every
# check holds.
#
# usage: scripts/load-desks.sh VELMO_CLI DATA DESKS [SECONDS]
#   DATA: a data file path (made here; must not exist) or a server URI of an
#   empty database.
set -uo pipefail
usage="usage: load-desks.sh VELMO_CLI DATA DESKS [SECONDS]"
cli=${1:?$usage}
data=${2:?$usage}
desks=${3:?$usage}
seconds=${4:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/desks-check.sh
source "$here/scripts/desks-check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
month=202405
roles=(read line line plan explode item copy stock)
server=0
[[ $data == postgresql://* || $data == postgres://* ]] && server=1

sjis() { iconv -f UTF-8 -t SHIFT_JIS; }
setup() { "$cli" "$@" --settings "$work/setup.ini" >/dev/null 2>"$work/setup.err" || { cat "$work/setup.err" >&2; return 1; }; }

run() { # run DESK ARGS...: one velmo-cli run; logs "status|seconds|stderr"
    local desk=$1
    shift
    local t0=$EPOCHREALTIME
    timeout 120 "$cli" "$@" --settings "$work/$desk.ini" >"$work/$desk.out" 2>"$work/$desk.err"
    local rc=$?
    local dt
    dt=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
    echo "$rc|$dt|$(tr '\n' ' ' <"$work/$desk.err")" >>"$work/$desk.log"
    return $rc
}

# The sample data, and for each desk the items it works on.
setup import "$data" --structure "$here/examples/structure.csv" --items "$here/examples/items.csv" \
    --partners "$here/examples/partners.csv" --header || exit 2
head -1 "$here/examples/items.csv" >"$work/head.csv"
item_row() { # item_row CODE KBN NAME PRICE: one item record as the import reads it
    printf '%s,%s,%s,,,,,,0,,個,%s,%s,0,0,0,0,,,0,,,,,,,\n' "$1" "$2" "$3" "$4" "$4" | sjis
}
{
    cat "$work/head.csv"
    for ((n = 0; n < desks; n++)); do
        item_row "LD-U$n" 1 "負荷ﾕﾆｯﾄ$n" 100
        item_row "LD-P$n" 0 "負荷ﾊﾟｰﾂ$n" 10
        item_row "LD-C$n" 1 "負荷ｺﾋﾟｰ先$n" 0
    done
} >"$work/items.csv"
{
    echo "親品番,子品番,員数,管理対象フラグ,チェックフラグ" | sjis
    for ((n = 0; n < desks; n++)); do echo "LD-U$n,LD-P$n,1,1,1"; done
    echo "ED-1200-BK,P-GEAR,1,1,1"
} >"$work/lines.csv"
setup import "$data" --items "$work/items.csv" --structure "$work/lines.csv" --header || exit 2
planned=(ED-1200-BK ED-1200-WH ED-1400-WH SET-ED1200-BK)
stocked=(P-GEAR P-BOLT-M8 P-ADJ)
for code in "${planned[@]}"; do setup plan "$data" --month $month --set "$code=5,0" || exit 2; done
setup explode "$data" --month $month || exit 2

role_of() { echo "${roles[$(($1 % ${#roles[@]}))]}"; }
# Line desks in pairs: desk a moves its part under the unit of desk b, desk b
# its part under the unit of desk a, and back.
partner_of() { # the other line desk of the pair, or -1
    local n=$1 k=0 i line=()
    for ((i = 0; i < desks; i++)); do [ "$(role_of $i)" = line ] && line+=("$i"); done
    for ((k = 0; k < ${#line[@]}; k++)); do
        if [ "${line[$k]}" = "$n" ]; then
            if ((k % 2 == 0)); then
                ((k + 1 < ${#line[@]})) && echo "${line[$((k + 1))]}" || echo -1
            else echo "${line[$((k - 1))]}"; fi
            return
        fi
    done
    echo -1
}

end=$((SECONDS + seconds))
for ((n = 0; n < desks; n++)); do
    role=$(role_of $n)
    desk="$role$n"
    (
        i=0
        case $role in
        read)
            while ((SECONDS < end)); do
                for ((k = 0; k < desks; k += 2)); do
                    run "$desk" bom "$data" "LD-U$k" --all-levels
                    grep -q 'ループ' "$work/$desk.out" "$work/$desk.err" && echo "LD-U$k" >>"$work/loops.seen"
                done
                run "$desk" bom "$data" ED-1200-BK --all-levels
                run "$desk" where-used "$data" P-BOLT-M8 --all-levels
                run "$desk" info "$data"
            done
            ;;
        line)
            other=$(partner_of $n)
            while ((other >= 0 && SECONDS < end - 3)); do
                if run "$desk" replace "$data" "LD-P$n" "LD-U$other" --parent "LD-U$n"; then
                    run "$desk" replace "$data" "LD-U$other" "LD-P$n" --parent "LD-U$n"
                fi
                sleep 0.1
            done
            ;;
        item)
            while ((SECONDS < end - 3)); do
                i=$((i + 1))
                {
                    cat "$work/head.csv"
                    item_row "LD-P$n" 0 "負荷ﾊﾟｰﾂ$n" "$i"
                } >"$work/$desk.csv"
                run "$desk" import "$data" --items "$work/$desk.csv" --header && echo "$i" >"$work/$desk.saved"
                sleep 0.2
            done
            ;;
        copy)
            while ((SECONDS < end - 3)); do
                # Empty the desk's item (what a refused removal left, too), then copy into it.
                for child in $(awk -F'\t' '$1 !~ /^#/ { print $1 }' <<<"$("$cli" bom "$data" "LD-C$n" --settings "$work/$desk.ini" 2>/dev/null)"); do
                    run "$desk" replace "$data" "$child" --remove --parent "LD-C$n"
                done
                run "$desk" copy-structure "$data" ED-1200-BK "LD-C$n"
                sleep 0.2
            done
            ;;
        plan)
            code=${planned[$((n / ${#roles[@]} % ${#planned[@]}))]}
            while ((SECONDS < end - 3)); do
                i=$((i + 1))
                run "$desk" plan "$data" --month $month --set "$code=$((i % 30000)),0" &&
                    echo "$code $((i % 30000))" >"$work/$desk.saved"
                sleep 0.3
            done
            ;;
        explode)
            while ((SECONDS < end)); do run "$desk" explode "$data" --month $month; done
            ;;
        stock)
            code=${stocked[$((n / ${#roles[@]} % ${#stocked[@]}))]}
            while ((SECONDS < end)); do
                i=$((i + 1))
                run "$desk" supply "$data" --month $month --kbn 0 --find "$code" --set "$code=$i" &&
                    echo "$code $i" >"$work/$desk.saved"
            done
            ;;
        esac
    ) &
done
wait

failed=0
printf '%-10s %6s %6s %8s %7s %8s %s\n' desk runs saved refused busy-0s p50-s "bad (crash, hang, refusal without message)"
for ((n = 0; n < desks; n++)); do
    desk="$(role_of $n)$n"
    log="$work/$desk.log"
    [ -f "$log" ] || touch "$log"
    runs=$(wc -l <"$log")
    ok=$(grep -c '^0|' "$log")
    refused=$(grep -c '^1|[^|]*|[^ ]' "$log")
    # A refusal for a lock held by another desk that came at once.
    quick=$(awk -F'|' '$1 == 1 && $3 ~ /使用中/ && $2 < 1.0' "$log" | wc -l)
    p50=$(cut -d'|' -f2 "$log" | sort -n | awk '{ a[NR] = $1 } END { print (NR ? a[int((NR + 1) / 2)] : 0) }')
    bad=$((runs - ok - refused))
    printf '%-10s %6d %6d %8d %7d %8s %d\n' "$desk" "$runs" "$ok" "$refused" "$quick" "$p50" "$bad"
    ((bad == 0)) || {
        failed=1
        grep -v '^[01]|' "$log" | head -3 | sed 's/^/    bad: /'
    }
    ((server == 0 && quick > 0)) && failed=1
done
echo "refusals by message:"
cat "$work"/*.log 2>/dev/null | awk -F'|' '$1 == 1 { print $3 }' | sed -E 's/[A-Z]+-[A-Z0-9-]+/CODE/g; s/[0-9]+(\.[0-9]+)? ?s/Ns/g' |
    sort | uniq -c | sort -rn | head -12 | sed 's/^/  /'
((server == 0)) && [ "$(cat "$work"/*.log | awk -F'|' '$1 == 1 && $3 ~ /使用中/ && $2 < 1.0' | wc -l)" -gt 0 ] &&
    echo "a refusal for a lock came at once on a file"

# Every save reported is in the data.
for ((n = 0; n < desks; n++)); do
    desk="$(role_of $n)$n"
    [ -f "$work/$desk.saved" ] || continue
    read -r a b <"$work/$desk.saved"
    case $(role_of $n) in
    item)
        got=$("$cli" export "$data" --items "$work/check.csv" --settings "$work/setup.ini" >/dev/null 2>&1 &&
            iconv -f SHIFT_JIS -t UTF-8 "$work/check.csv" | awk -F, -v c="LD-P$n" '$1 == c { print $12 }')
        want=$a
        what="price of LD-P$n"
        ;;
    plan)
        got=$("$cli" plan "$data" --month $month --settings "$work/setup.ini" | awk -F'\t' -v c="$a" '$1 == c { print $3 }')
        want=$b
        what="shipments of $a"
        ;;
    stock)
        got=$("$cli" supply "$data" --month $month --kbn 0 --find "$a" --settings "$work/setup.ini" 2>/dev/null |
            awk -F'\t' -v c="$a" '$4 == c { print $7 }')
        want=$b
        what="stock of $a"
        # Only the last stock desk of a code can be checked: desks share codes.
        [ "$(grep -l "^$a " "$work"/stock*.saved | wc -l)" -gt 1 ] && continue
        [ -z "$got" ] && continue # the month is out of date: the list is not shown
        ;;
    *) continue ;;
    esac
    if [ "$got" != "$want" ]; then
        echo "lost: $what reported saved as $want, stored '$got'"
        failed=1
    fi
done

# No loop stored, none met.
for ((n = 0; n < desks; n++)); do
    out=$("$cli" bom "$data" "LD-U$n" --all-levels --settings "$work/setup.ini" 2>&1)
    if grep -q 'ループ' <<<"$out"; then
        echo "a loop is stored below LD-U$n"
        failed=1
    fi
done
if [ -s "$work/loops.seen" ]; then
    echo "reads met a loop $(wc -l <"$work/loops.seen") times"
    failed=1
fi

# The month reads current only when a fresh explosion gives the same list.
if list=$("$cli" supply "$data" --month $month --settings "$work/setup.ini" 2>/dev/null); then
    same_as_fresh "$cli" "$data" $month "$work" "$list" || failed=1
else
    echo "month $month: not current at the end"
fi

# A one-row import on a server renews no statistics.
if ((server == 1)) && command -v psql >/dev/null; then
    analyzed() { psql "$data" -tAc "SELECT coalesce(sum(analyze_count), 0) FROM pg_stat_user_tables" 2>/dev/null; }
    before=$(analyzed)
    {
        cat "$work/head.csv"
        item_row LD-P0 0 負荷ﾊﾟｰﾂ0 7
    } >"$work/one.csv"
    setup import "$data" --items "$work/one.csv" --header
    sleep 1 # the server's statistics are sent a moment after the commit
    after=$(analyzed)
    if [ "$before" != "$after" ]; then
        echo "a one-row import ran ANALYZE ($before -> $after)"
        failed=1
    else
        echo "a one-row import: no ANALYZE"
    fi
fi
((failed == 0)) && echo "all checks hold" || echo "CHECKS FAILED"
exit $failed
