#!/usr/bin/env bash
# Benchmark of the desktop program's results view on one large NTFS image.
#
# Builds once (cached in $UNDELETE_BENCH_DIR, default /var/tmp/undelete-bench) an NTFS image
# of about 200,000 MFT records: 200 folders of 1000 files (mostly resident, every eighth
# 8 KiB), two of every five files deleted (80,000). Then measures, in a release build on
# Qt's offscreen platform:
#   rows      time from the end of the engine phase to the last row in the list
#   stall     the longest the user-interface thread did not run its event loop while
#             rows arrived (a 5 ms timer that records how late it fires)
#   peak      the program's peak memory, beside `undelete scan --json` on the same image
# Needs root and /dev/fuse to build the image; a benchmark, not a test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
dir=${UNDELETE_BENCH_DIR:-/var/tmp/undelete-bench}
img=$dir/ntfs-200k-80k.img
folders=200 perfolder=1000
mkdir -p "$dir"

build_image() {
  local tmp mnt pid d f i
  echo "building $img (once) ..."
  rm -f "$img.partial"
  truncate -s 1G "$img.partial"
  mkntfs -F -Q -q -c 4096 -s 512 -L bench "$img.partial" >/dev/null
  tmp=$(mktemp -d /tmp/undelete-bench.XXXXXX)
  mnt=$tmp/mnt
  mkdir "$mnt"
  ntfs-3g -o no_detach,big_writes "$img.partial" "$mnt" >"$tmp/log" 2>&1 &
  pid=$!
  for i in $(seq 100); do mountpoint -q "$mnt" && break; sleep 0.1; done
  mountpoint -q "$mnt" || { cat "$tmp/log"; exit 1; }
  local small
  small=$(head -c 120 /dev/urandom | base64 -w0)
  head -c 8192 /dev/urandom >"$tmp/big"
  for d in $(seq -w 1 $folders); do
    mkdir "$mnt/d$d"
    for f in $(seq -w 1 $perfolder); do
      if [ $((10#$f % 8)) -eq 0 ]; then cp "$tmp/big" "$mnt/d$d/f$f.bin"
      else printf '%s %s\n' "$small" "$d$f" >"$mnt/d$d/f$f.txt"; fi
    done
  done
  # Two of every five files deleted.
  for d in $(seq -w 1 $folders); do
    for f in $(seq -w 1 $perfolder); do
      case $((10#$f % 5)) in 1|3) rm -f "$mnt/d$d/f$f.txt" "$mnt/d$d/f$f.bin" ;; esac
    done
  done
  fusermount -u "$mnt"
  wait "$pid" || true
  rm -rf "$tmp"
  mv "$img.partial" "$img"
}
[ -f "$img" ] || build_image
[ "${1:-}" = "--image-only" ] && exit 0

# Release build of the command and the bench driver (a target of the project).
build=$dir/build-gui
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target undelete gui_results_bench >/dev/null

echo "image: $img"
cat "$img" >/dev/null
/usr/bin/time -v "$build/cli/undelete" scan --json "$img" >"$dir/cli.out" 2>"$dir/cli.time" || true
cli_kib=$(sed -n 's/^\tMaximum resident set size (kbytes): //p' "$dir/cli.time")
cli_wall=$(sed -n 's/^\tElapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/cli.time")
echo "undelete scan --json: $(wc -l <"$dir/cli.out") files, $cli_wall wall, $cli_kib KiB peak"
QT_QPA_PLATFORM=offscreen "$build/bench/gui_results_bench" "$img" "$cli_kib"
