# The timing part of the snapshot benchmarks, sourced by fat_bench.sh and exfat_bench.sh:
# the snapshot program built once into a build folder, a command's wall time and peak
# memory, and a whole snapshot (options 14) set against sleuthkit's `fls -r -d` on one image.

# bench_build_snapshot SOURCE_DIR BUILD_DIR: builds BUILD_DIR/snapshot_bench (Release, no
# sanitizers) unless it is there already.
bench_build_snapshot() {
  local here=$1 build=$2
  [ -x "$build/snapshot_bench" ] && return 0
  cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_SANITIZE=OFF -DUNDELETE_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target undelete_engine >/dev/null
  g++ -std=c++20 -O2 -I"$here" "$here/bench/snapshot_bench.cpp" "$build/engine/libundelete_engine.a" \
    "$build/platform/libundelete_platform.a" -lblkid -o "$build/snapshot_bench"
}

# bench_measure COMMAND...: prints "seconds peak_kib" of the command.
bench_measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -v "$@" >/dev/null 2>"$log"
  local wall peak
  wall=$(sed -n 's/.*Elapsed (wall clock) time.*: //p' "$log" | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$log")
  rm -f "$log"
  echo "$wall $peak"
}

# bench_snapshot_against_fls BUILD_DIR IMAGE: both read the image from the page cache; prints
# the snapshot program's own line, both times and peaks, and the ratio.
bench_snapshot_against_fls() {
  local build=$1 img=$2 ours ours_kib theirs theirs_kib
  cat "$img" >/dev/null
  read -r ours ours_kib < <(bench_measure "$build/snapshot_bench" "$img" --options 14)
  read -r theirs theirs_kib < <(bench_measure fls -r -d "$img")
  "$build/snapshot_bench" "$img" --options 14
  echo "snapshot (options 14): ${ours}s, peak ${ours_kib} KiB"
  echo "fls -r -d:             ${theirs}s, peak ${theirs_kib} KiB"
  awk -v a="$ours" -v b="$theirs" 'BEGIN { if (a > 0) printf "ratio fls/snapshot: %.1f\n", b / a }'
}
