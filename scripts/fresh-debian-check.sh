#!/usr/bin/env bash
# Runs the README's two commands on a freshly made Debian system, as a new
# user would meet them: makes a minimal Debian 12 root with debootstrap from
# this machine's own package sources, puts a clean clone of this repository's
# committed HEAD (no build/, nothing uncommitted) into /root/velmo there, and
# runs in it, as root in a chroot without a display and without LANG,
#
#     bash scripts/demo.sh
#     bash scripts/test.sh
#
# printing the time each took. The root's services are not started (as in
# any chroot); the tests start their own PostgreSQL server.
#
# usage (as root; needs debootstrap and git):
#   bash scripts/fresh-debian-check.sh [--keep] [FOLDER]
#     FOLDER  where the root is made (default: a new folder under /var/tmp);
#             it is removed at the end unless --keep is given. Each command's
#             output is kept in FOLDER.log/ beside it.
set -euo pipefail
SUITE=bookworm
REPO=$(cd "$(dirname "$0")/.." && pwd)

keep=
if [ "${1:-}" = "--keep" ]; then
  keep=1
  shift
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-debian-check.sh: needs root (debootstrap and chroot)" >&2
  exit 1
fi
for tool in debootstrap git; do
  command -v "$tool" >/dev/null || { echo "fresh-debian-check.sh: $tool is not installed (apt-get install $tool)" >&2; exit 1; }
done
ROOT=${1:-$(mktemp -d /var/tmp/velmo-fresh-XXXXXX)}
LOGS=$ROOT.log
mkdir -p "$ROOT" "$LOGS"

# --- This machine's package sources ------------------------------------------
# "URI SUITE COMPONENTS..." for every deb source in sources.list(.d), in
# both the one-line and the deb822 format.
list_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" {
           i = 2
           if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
           line = $i; for (j = i + 1; j <= NF; j++) line = line " " $j; print line
         }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'function flush(  u, s, nu, ns, a, b) {
           if (types ~ /(^| )deb( |$)/ && enabled !~ /no/) {
             nu = split(uris, u, " "); ns = split(suites, s, " ")
             for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++) print u[a], s[b], comps
           }
           types = uris = suites = comps = enabled = ""
         }
         /^[ \t]*$/ { flush(); next }
         /^#/ { next }
         { key = tolower($1); $1 = "" }
         key == "types:" { types = $0 } key == "uris:" { uris = $0 } key == "suites:" { suites = $0 }
         key == "components:" { comps = $0 } key == "enabled:" { enabled = tolower($0) }
         END { flush() }' "$f"
  done
}
# The sources of this Debian release (bookworm, bookworm-updates, bookworm-security ...).
SOURCES=$(list_sources | awk -v s="$SUITE" '$2 == s || index($2, s "-") == 1' | sed 's/  */ /g' | sort -u)
MIRROR=$(awk -v s="$SUITE" '$2 == s { print $1; exit }' <<<"$SOURCES")
if [ -z "$MIRROR" ]; then
  echo "fresh-debian-check.sh: no source of Debian $SUITE in /etc/apt/sources.list(.d)" >&2
  exit 1
fi

MOUNTED=()
cleanup() {
  local pid m
  # Whatever was left running inside the root (a server of a failed test).
  for pid in $(ls /proc | grep -E '^[0-9]+$'); do
    [ "$(readlink "/proc/$pid/root" 2>/dev/null)" = "$ROOT" ] && kill -9 "$pid" 2>/dev/null || true
  done
  for ((m = ${#MOUNTED[@]} - 1; m >= 0; m--)); do
    umount -R "${MOUNTED[m]}" 2>/dev/null || umount -R -l "${MOUNTED[m]}" 2>/dev/null || true
  done
  if [ -z "$keep" ]; then rm -rf --one-file-system "$ROOT"; fi
}
trap cleanup EXIT

clock() { date +%s; }
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }

# --- The fresh root ------------------------------------------------------------
echo "== debootstrap --variant=minbase $SUITE $ROOT $MIRROR"
t0=$(clock)
debootstrap --variant=minbase "$SUITE" "$ROOT" "$MIRROR" >"$LOGS/debootstrap.log" 2>&1 ||
  { tail -n 30 "$LOGS/debootstrap.log"; exit 1; }
echo "   made in $(minutes $(($(clock) - t0)))"
# The same sources and the same apt settings for reaching them (proxies, a
# snapshot mirror's validity) as this machine.
sed 's/^/deb /' <<<"$SOURCES" >"$ROOT/etc/apt/sources.list"
for f in /etc/apt/apt.conf /etc/apt/apt.conf.d/*; do
  if [ -f "$f" ] && grep -q 'Acquire::' "$f"; then cp "$f" "$ROOT/etc/apt/apt.conf.d/$(basename "$f")"; fi
done
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
# Packages installed in a chroot start no services.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
chmod 755 "$ROOT/usr/sbin/policy-rc.d"

mount -t proc proc "$ROOT/proc" && MOUNTED+=("$ROOT/proc")
mount --rbind /sys "$ROOT/sys" && mount --make-rslave "$ROOT/sys" && MOUNTED+=("$ROOT/sys")
mount --rbind /dev "$ROOT/dev" && mount --make-rslave "$ROOT/dev" && MOUNTED+=("$ROOT/dev")

# --- A clean clone of the committed HEAD ----------------------------------------
HEAD=$(git -C "$REPO" rev-parse HEAD)
if [ -n "$(git -C "$REPO" status --porcelain --untracked-files=no)" ]; then
  echo "   (uncommitted changes in $REPO are not part of the check)"
fi
git clone -q --no-checkout "$REPO" "$ROOT/root/velmo"
git -C "$ROOT/root/velmo" checkout -q --detach "$HEAD"
echo "== clone of $(git -C "$REPO" log -1 --format='%h %s' "$HEAD") in /root/velmo"

# --- The README's commands ---------------------------------------------------------
# A root login's environment on a fresh machine: no LANG, no DISPLAY.
run() {
  local name=$1 start rc=0
  shift
  echo "== $*"
  start=$(clock)
  chroot "$ROOT" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${http_proxy:+http_proxy=$http_proxy} ${https_proxy:+https_proxy=$https_proxy} \
    ${no_proxy:+no_proxy=$no_proxy} \
    bash -c 'cd /root/velmo && exec "$@"' _ "$@" >"$LOGS/$name.log" 2>&1 || rc=$?
  TIMES+=("$(printf '%-22s %s  %s' "$*" "$([ $rc -eq 0 ] && echo passed || echo "FAILED (rc $rc)")" \
             "$(minutes $(($(clock) - start)))")")
  tail -n 15 "$LOGS/$name.log"
  return $rc
}
TIMES=()
status=0
run demo bash scripts/demo.sh || status=1
if [ $status -eq 0 ]; then run test bash scripts/test.sh || status=1; fi

echo
echo "Fresh Debian $SUITE (minbase) from $MIRROR, commit ${HEAD:0:12}, $(nproc) cores:"
for t in "${TIMES[@]}"; do echo "  $t"; done
echo "Output of each command: $LOGS/"
exit $status
