#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from the style in .clang-format,
# naming each such file. The whole tree was formatted once (the commit is in
# .git-blame-ignore-revs); this keeps it so. Mend with: clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format.sh: clang-format is not installed (bash scripts/setup.sh)" >&2; exit 1; }
status=0
while IFS= read -r -d '' f; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "not formatted: $f (clang-format -i $f)"
    status=1
  fi
done < <(find common datastore core app convert cli tests bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
exit $status
