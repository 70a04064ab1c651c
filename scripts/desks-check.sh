# Checks shared by the scripts that run several desks at once (sourced).

# same_as_fresh CLI DATA MONTH WORK LIST: whether a fresh explosion of a copy
# of DATA gives LIST, the procurement list the month reads as current.
# Prints what it found; returns 1 when the lists differ.
same_as_fresh() {
    local cli=$1 data=$2 month=$3 work=$4 list=$5 fresh
    rm -f "$work/fresh.mdb"
    "$cli" copy "$data" "$work/fresh.mdb" --settings "$work/setup.ini" >/dev/null || exit 2
    "$cli" explode "$work/fresh.mdb" --month "$month" --settings "$work/setup.ini" >/dev/null || exit 2
    fresh=$("$cli" supply "$work/fresh.mdb" --month "$month" --settings "$work/setup.ini")
    if [ "$fresh" != "$list" ]; then
        echo "the month reads current, but a fresh explosion gives another list:"
        diff <(echo "$list") <(echo "$fresh") | head -10
        return 1
    fi
    echo "month $month: current, and a fresh explosion gives the same list ($(tail -1 <<<"$list"))"
}
