#!/usr/bin/env bash
# The desktop program's recovery beside the command's, on the same 10,000 files: the
# deleted files of the first ten folders (/R000 .. /R009) of the FAT32 benchmark image of
# bench/recover_bench.sh (built there once, cached in UNDELETE_BENCH_CACHE, default
# /var/tmp/undelete-bench). Both write the files into a fresh folder under their folders
# (the desktop program's new location keeps the folders of files from several; the
# command with --keep-paths), and both runs end with
# their data on disk (the recovery job's syncfs, then `sync -f` on the folder inside the
# timed span). The desktop program runs on Qt's offscreen platform through its real
# windows (bench/gui_recover_bench.cpp): scan, check the rows, Recover, answer the
# destination dialog, wait for the recovery worker. Its recovery is timed from Recover to
# the worker's end; the command's recovery is its whole run less an `undelete scan` of the
# same image. Each is run REPEAT times (default 3); the best counts. What both wrote is
# compared by count and by a checksum over the sorted checksums of the files' contents.
#
# usage: bench/gui_recover_bench.sh [BUILD_DIR]   (default build-bench: a Release build
#        with the desktop program, made here)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
cache=${UNDELETE_BENCH_CACHE:-/var/tmp/undelete-bench}
image=$cache/fat32_80k_deleted.img
glob='*/R00?/*'  # the desktop program's paths begin with the image's path
repeat=${REPEAT:-3}
work=$(mktemp -d "${BENCH_OUT:-/var/tmp}/undelete-gui-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TZ=UTC QT_QPA_PLATFORM=offscreen

if [ ! -f "$image" ]; then
  echo "$image is missing: bench/recover_bench.sh builds it" >&2
  exit 1
fi
# Configured once; built every time, so the programs timed are those of the sources.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target undelete gui_recover_bench >/dev/null
undelete=$build/cli/undelete

count() { find "$1" -type f | wc -l | tr -d ' '; }
contents() {
  (cd "$1" && find . -type f -print0 | xargs -0 -r sha1sum | cut -d' ' -f1 | sort | sha1sum | cut -c1-16)
}
seconds() {  # wall seconds of a command, its output discarded
  local log
  log=$(mktemp)
  /usr/bin/time -f '%e' -o "$log" "$@" >/dev/null 2>&1 || true
  cat "$log"
  rm -f "$log"
}
lower() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

cat "$image" >/dev/null
scan="" cmd="" gui="" line=""
for i in $(seq "$repeat"); do
  scan=$(lower "$(seconds "$undelete" scan "$image")" "$scan")
  rm -rf "$work/cmd" && mkdir -p "$work/cmd" && sync
  cmd=$(lower "$(seconds sh -c '"$@"; sync -f "$0"' "$work/cmd" "$undelete" recover "$image" --to "$work/cmd" --keep-paths \
    --match "$glob")" "$cmd")
  rm -rf "$work/gui" && mkdir -p "$work/gui" && sync
  line=$("$build/bench/gui_recover_bench" "$image" "$work/gui" "$glob" 2>/dev/null | tail -1)
  t0=$(date +%s.%N)
  sync -f "$work/gui"
  t1=$(date +%s.%N)
  g=$(echo "$line" | sed -n 's/.*recovery \([0-9.]*\) s.*/\1/p')
  gui=$(lower "$(awk -v g="$g" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", g + (b - a) }')" "$gui")
done

echo "image: $image, files matching $glob, best of $repeat runs, each flushed in its time"
echo "desktop program: $line"
printf 'command recover: %.3f s whole run, %.3f s of it the scan, %.3f s recovery; %s files, contents %s\n' \
  "$cmd" "$scan" "$(awk -v c="$cmd" -v s="$scan" 'BEGIN { print c - s }')" "$(count "$work/cmd")" \
  "$(contents "$work/cmd")"
printf 'desktop program: %.3f s recovery; %s files, contents %s\n' "$gui" "$(count "$work/gui")" \
  "$(contents "$work/gui")"
awk -v c="$cmd" -v s="$scan" -v g="$gui" 'BEGIN {
  printf "desktop / command recovery: %.2fx (desktop recovery / whole command run: %.2fx)\n", g / (c - s), g / c }'
