#!/usr/bin/env bash
# The manual pages render with man -l without a groff warning, plain and gzipped, and
# each has its NAME and SYNOPSIS. Usage: man_pages_test.sh MANDIR PAGE...
set -euo pipefail
dir=${1:?usage: man_pages_test.sh MANDIR PAGE...}
shift
for page in "$@"; do
  for file in "$dir/$page.1" "$dir/$page.1.gz"; do
    [ -f "$file" ] || { echo "missing $file (build the undelete_man_pages target)"; exit 1; }
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$dir/$page.warnings")
    if [ -s "$dir/$page.warnings" ]; then
      echo "man -l $file warned:"; cat "$dir/$page.warnings"; exit 1
    fi
    for heading in NAME SYNOPSIS DESCRIPTION; do
      grep -q "^$heading" <<<"$text" || { echo "$file: no $heading section"; exit 1; }
    done
    grep -q "^ *$page - " <<<"$text" || { echo "$file: the NAME line does not name $page"; exit 1; }
  done
done
echo "rendered: $*"
