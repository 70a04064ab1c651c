#!/usr/bin/env bash
# Fails when a path written in docs/ or CONTRIBUTING.md names nothing in the
# tree, naming the document, the line and the path. A path is a word that
# begins with one of the tree's top folders (core/structure/structure.h,
# app/render/bandrenderer.*, tests/app/); a path without an extension stands
# for the files it begins (core/planning/explosion for explosion.h and .cpp,
# bench/bench_structure for the program's source). Words with a placeholder
# (<area>) are skipped.
set -uo pipefail
cd "$(dirname "$0")/.."
shopt -s nullglob
top='common|datastore|core|app|convert|cli|tests|bench|fuzz|scripts|dist|docs|examples|cmake'
status=0
for doc in docs/*.md CONTRIBUTING.md; do
  while IFS=: read -r line word; do
    path=${word%%[.,:;)]}
    while [[ $path =~ [.,:\;\)]$ ]]; do path=${path%?}; done
    [[ $path == *'<'* || $path == *'{'* ]] && continue
    if [[ $path == */ ]]; then
      [ -d "$path" ] && continue
    elif [[ $path == *'*'* ]]; then
      matches=($path)
      [ ${#matches[@]} -gt 0 ] && continue
    else
      [ -e "$path" ] && continue
      matches=("$path".*)
      [ ${#matches[@]} -gt 0 ] && continue
    fi
    echo "$doc:$line: $path names no file of the tree"
    status=1
  done < <(grep -noP "(?<![\w/.-])(?:$top)/[A-Za-z0-9_./*<>{}-]*" "$doc")
done
exit $status
