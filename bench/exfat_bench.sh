#!/usr/bin/env bash
# exFAT benchmark: a whole snapshot (options 14, the search of free space included) against
# sleuthkit's `fls -r -d`, on an exFAT image of 100 folders of 1000 files (100,000 files,
# 100..1100 bytes each) written through exfat-fuse, with a quarter deleted. Needs root and
# FUSE (a loop device). The image is built once and cached (UNDELETE_BENCH_CACHE, default
# /var/tmp/undelete-bench); building it takes some minutes.
#   bench/exfat_bench.sh [BUILD_DIR]   BUILD_DIR holds the built engine (default build-bench,
#                                      configured here without sanitizers)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/lib_timing.sh"
build=${1:-$here/build-bench}
cache=${UNDELETE_BENCH_CACHE:-/var/tmp/undelete-bench}
img=$cache/exfat_100k.img
export LC_ALL=C TZ=UTC
mkdir -p "$cache"

if [ ! -f "$img" ]; then
  echo "building $img (once)" >&2
  tmp=$(mktemp -d "$cache/build.XXXXXX")
  loop='' pid=''
  cleanup() {
    if mountpoint -q "$tmp/mnt" 2>/dev/null; then umount "$tmp/mnt" || umount -l "$tmp/mnt" || true; fi
    [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
    [ -z "$loop" ] || losetup -d "$loop" 2>/dev/null || true
    rm -rf "$tmp"
  }
  trap cleanup EXIT
  perl -e '
    my $root = shift; srand(7); mkdir "$root/tree";
    for my $d (0..99) {
      my $dir = sprintf("%s/tree/D%03d", $root, $d); mkdir $dir;
      for my $f (0..999) {
        open(my $h, ">", sprintf("%s/F%04d.DAT", $dir, $f)) or die;
        print $h chr(65 + ($f % 26)) x (100 + int(rand(1000))); close $h;
      }
    }' "$tmp"
  truncate -s 512M "$tmp/img"
  mkfs.exfat -c 4096 -L BENCH "$tmp/img" >/dev/null
  mkdir "$tmp/mnt"
  loop=$(losetup -f --show "$tmp/img")
  mount.exfat-fuse -d "$loop" "$tmp/mnt" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 100); do mountpoint -q "$tmp/mnt" && break; sleep 0.1; done
  mountpoint -q "$tmp/mnt" || { echo "exfat-fuse did not mount" >&2; exit 1; }
  cp -r "$tmp/tree/"* "$tmp/mnt/"
  # A quarter deleted: every file whose number is a multiple of 4.
  for d in $(seq -f "%03g" 0 99); do rm "$tmp/mnt/D$d/"F??[02468][048].DAT "$tmp/mnt/D$d/"F??[13579][26].DAT; done
  umount "$tmp/mnt"
  wait "$pid" || true
  pid=''
  losetup -d "$loop"
  loop=''
  mv "$tmp/img" "$img"
fi

bench_build_snapshot "$here" "$build"

files=$(fls -r -p "$img" | grep -c '^r/r ' || true)
deleted=$(fls -r -d "$img" | grep -c '^r/r \*' || true)
echo "image: $img ($(du -h --apparent-size "$img" | cut -f1)), files listed by fls: $files, deleted: $deleted"

bench_snapshot_against_fls "$build" "$img"
