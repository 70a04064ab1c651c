#!/usr/bin/env bash
# Several desks planning one month of one data store at once, for a given
# time: four desks saving the production plan (each its own item, a counter
# as the value), one desk exploding, one desk saving stock. Each desk is a
# velmo-cli with its own settings file. At the end it checks that
#  - no run crashed or hung (each run is bounded by `timeout`),
#  - every refusal exited 1 with a message,
#  - every save reported is in the data (each desk's last saved value),
#  - the month reads current only if a fresh explosion of a copy of the data
#    gives the same procurement list,
# and prints the figures. Exit status 0 when every check holds.
#
# usage: scripts/planning-desks.sh VELMO_CLI DATA [SECONDS]
#   DATA: a data file path (made here; must not exist) or a server URI of an
#   empty database.
set -uo pipefail
cli=${1:?usage: planning-desks.sh VELMO_CLI DATA [SECONDS]}
data=${2:?usage: planning-desks.sh VELMO_CLI DATA [SECONDS]}
seconds=${3:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/desks-check.sh
source "$here/scripts/desks-check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
month=202405
planned=(ED-1200-BK ED-1200-WH ED-1400-WH SET-ED1200-BK)
stocked=(P-GEAR P-BOLT-M8)

run() {  # run DESK ARGS...: one velmo-cli run at a desk; logs "status|stderr"
    local desk=$1
    shift
    timeout 60 "$cli" "$@" --settings "$work/$desk.ini" >/dev/null 2>"$work/$desk.err"
    local rc=$?
    echo "$rc|$(tr '\n' ' ' <"$work/$desk.err")" >>"$work/$desk.log"
    return $rc
}

"$cli" import "$data" --structure "$here/examples/structure.csv" --items "$here/examples/items.csv" \
    --partners "$here/examples/partners.csv" --header --settings "$work/setup.ini" >/dev/null || exit 2
for code in "${planned[@]}"; do
    "$cli" plan "$data" --month $month --set "$code=5,0" --settings "$work/setup.ini" >/dev/null || exit 2
done
"$cli" explode "$data" --month $month --settings "$work/setup.ini" >/dev/null || exit 2

end=$((SECONDS + seconds))
for i in 0 1 2 3; do
    (
        n=0
        # The plan desks stop a little before the others, so that the month
        # can end current and the last check has something to compare.
        while ((SECONDS < end - 3)); do
            n=$((n + 1))
            if run "plan$i" plan "$data" --month $month --set "${planned[$i]}=$((n % 30000)),0"; then
                echo "$((n % 30000))" >"$work/plan$i.saved"
            fi
            sleep "${PLAN_PAUSE:-0.3}"
        done
    ) &
done
(
    while ((SECONDS < end)); do run explode explode "$data" --month $month; done
) &
(
    n=0
    while ((SECONDS < end)); do
        n=$((n + 1))
        args=()
        for code in "${stocked[@]}"; do args+=(--set "$code=$n"); done
        if run stock supply "$data" --month $month --kbn 0 --find P- "${args[@]}"; then
            echo "$n" >"$work/stock.saved"
        fi
    done
) &
wait

failed=0
printf '%-8s %6s %6s %8s %8s %s\n' desk runs saved warned refused "bad (crash, hang, refusal without message)"
for desk in plan0 plan1 plan2 plan3 explode stock; do
    log="$work/$desk.log"
    [ -f "$log" ] || touch "$log"
    runs=$(wc -l <"$log")
    ok=$(grep -c '^0|' "$log")
    warned=$(grep -c '^0|[^ ]' "$log")
    refused=$(grep -c '^1|[^ ]' "$log")
    bad=$((runs - ok - refused))
    printf '%-8s %6d %6d %8d %8d %d\n' "$desk" "$runs" "$ok" "$warned" "$refused" "$bad"
    ((bad == 0)) || failed=1
    grep -v '^0| *$' "$log" | cut -d'|' -f2 | sort | uniq -c | sort -rn | head -3 | sed 's/^/           /'
done

# Every save reported is in the data: each plan desk's last saved value.
plan=$("$cli" plan "$data" --month $month --settings "$work/setup.ini")
for i in 0 1 2 3; do
    [ -f "$work/plan$i.saved" ] || continue
    want=$(cat "$work/plan$i.saved")
    got=$(awk -F'\t' -v c="${planned[$i]}" '$1 == c { print $3 }' <<<"$plan")
    if [ "$got" != "$want" ]; then
        echo "lost: ${planned[$i]} reported saved as $want, stored $got"
        failed=1
    fi
done

# The month reads current only when a fresh explosion gives the same list.
if list=$("$cli" supply "$data" --month $month --settings "$work/setup.ini" 2>/dev/null); then
    if [ -f "$work/stock.saved" ]; then
        want=$(cat "$work/stock.saved")
        for code in "${stocked[@]}"; do
            got=$(awk -F'\t' -v c="$code" '$4 == c { print $7 }' <<<"$list")
            if [ "$got" != "$want" ]; then
                echo "lost: stock of $code reported saved as $want, stored $got"
                failed=1
            fi
        done
    fi
    same_as_fresh "$cli" "$data" $month "$work" "$list" || failed=1
else
    echo "month $month: not current at the end"
fi
((failed == 0)) && echo "all checks hold" || echo "CHECKS FAILED"
exit $failed
