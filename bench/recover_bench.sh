#!/usr/bin/env bash
# Times `undelete recover` of every deleted file against sleuthkit's `tsk_recover` (which
# by default writes out the unallocated, that is deleted, files) on the same image, after a
# warm-up read of the image, and prints both times, what each wrote, and the ratio. Both
# runs are timed up to their data being on disk: each command is followed by
# `sync -f` on its destination inside the timed span (undelete flushes its destination
# itself with one syncfs, so its `sync -f` finds little left to do). Each tool runs
# REPEAT times (default 3) into a fresh folder; the best wall time counts. What both wrote
# is compared: the number of files and one checksum over the sorted checksums of their
# contents (names differ between the tools, contents must not). Last, tsk_recover's files
# are made again by bench/file_creation_floor (open, write, close and one syncfs, nothing
# else) on 1 and 2 threads: the floor, what the destination needs to take those files at
# all, which no tool can go below.
#
# usage: bench/recover_bench.sh [IMAGE]
#   IMAGE  a FAT or NTFS volume image (bench/ntfs_bench.sh builds the NTFS benchmark
#          image); without it a FAT32 image of 80,000 deleted files
#          (80 folders of 1000 files of 100 to 1100 bytes, 8.3 names, since mtools is slow
#          with long names) is built once and cached in UNDELETE_BENCH_CACHE
#          (default /var/tmp/undelete-bench).
# UNDELETE=path picks the binary; by default a Release build is made in build-bench/;
# FLOOR=path the floor program (by default beside it, else built in build-bench/).
# The destination folders are made under BENCH_OUT (default /var/tmp), a disk-backed
# file system, not a tmpfs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${BENCH_OUT:-/var/tmp}/undelete-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C TZ=UTC

undelete=${UNDELETE:-}
if [ -z "$undelete" ]; then
  cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
  cmake --build "$here/build-bench" -j2 --target undelete >/dev/null
  undelete=$here/build-bench/cli/undelete
fi
floor=${FLOOR:-$(dirname "$undelete")/../bench/file_creation_floor}
if [ ! -x "$floor" ]; then
  cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
  cmake --build "$here/build-bench" -j2 --target file_creation_floor >/dev/null
  floor=$here/build-bench/bench/file_creation_floor
fi

image=${1:-}
if [ -z "$image" ]; then
  cache=${UNDELETE_BENCH_CACHE:-/var/tmp/undelete-bench}
  image=$cache/fat32_80k_deleted.img
  mkdir -p "$cache"
  if [ ! -f "$image" ]; then
    echo "building $image (once)" >&2
    tmp=$(mktemp -d "$cache/build.XXXXXX")
    perl -e '
      my $root = shift; srand(11); mkdir "$root/tree";
      for my $d (0..79) {
        my $dir = sprintf("%s/tree/R%03d", $root, $d); mkdir $dir;
        for my $f (0..999) {
          open(my $h, ">", sprintf("%s/F%04d.DAT", $dir, $f)) or die;
          print $h chr(65 + ($f % 26)) x (100 + int(rand(1000))); close $h;
        }
      }' "$tmp"
    mkfs.fat -C -F 32 -s 1 -S 512 -n BENCH --invariant "$tmp/img" $((200 * 1024)) >/dev/null
    mcopy -i "$tmp/img" -s -m "$tmp/tree/"* ::/
    # Every file deleted; the folders stay, so both tools see the same paths.
    for d in $(seq -f '%03g' 0 79); do mdel -i "$tmp/img" "::/R$d/*.DAT"; done
    mv "$tmp/img" "$image"
    rm -rf "$tmp"
  fi
fi

summary() { find "$1" -type f | wc -l | tr -d ' '; }
bytes() { du -sb --apparent-size "$1" | cut -f1; }
contents() {  # one checksum over the sorted checksums of every file's contents
  (cd "$1" && find . -type f -print0 | xargs -0 -r sha1sum | cut -d' ' -f1 | sort | sha1sum | cut -c1-16)
}
repeat=${REPEAT:-3}
# best NAME DEST COMMAND...: runs COMMAND and then `sync -f DEST`, REPEAT times into a
# fresh DEST; sets NAME_wall (best) and NAME_cpu (user + system of that run).
best() {
  local name=$1 dest=$2 log i w c bw="" bc=""
  shift 2
  log=$(mktemp)
  for i in $(seq "$repeat"); do
    rm -rf "$dest"
    mkdir -p "$dest"
    sync
    /usr/bin/time -f '%e %U %S' -o "$log" sh -c '"$@" >/dev/null 2>&1; sync -f "$0"' "$dest" "$@" || true
    read -r w c < <(awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$log")
    if [ -z "$bw" ] || awk -v a="$w" -v b="$bw" 'BEGIN { exit !(a < b) }'; then bw=$w bc=$c; fi
  done
  rm -f "$log"
  eval "${name}_wall=$bw ${name}_cpu=$bc"
}

cat "$image" >/dev/null   # both tools read from the page cache
best u "$work/undelete" "$undelete" recover "$image" --to "$work/undelete" --keep-paths --all-chances
best s "$work/tsk" tsk_recover "$image" "$work/tsk"

# The floor: tsk_recover's files made again with open, write and close alone, on 1 and 2
# threads, then one syncfs (bench/file_creation_floor.cpp); the best time counts.
f_wall="" f_line=""
for threads in 1 2; do
  for i in $(seq "$repeat"); do
    rm -rf "$work/floor"
    sync
    line=$("$floor" "$work/tsk" "$work/floor" "$threads")
    t=$(echo "$line" | sed -n 's/.*= \([0-9.]*\) s$/\1/p')
    if [ -z "$f_wall" ] || awk -v a="$t" -v b="$f_wall" 'BEGIN { exit !(a < b) }'; then f_wall=$t f_line=$line; fi
  done
done
rm -rf "$work/floor"

u_files=$(summary "$work/undelete") s_files=$(summary "$work/tsk")
u_sum=$(contents "$work/undelete") s_sum=$(contents "$work/tsk")
printf 'image:          %s (%s bytes), best of %s runs, each flushed (sync -f) in its time\n' "$image" \
  "$(stat -c %s "$image")" "$repeat"
printf 'undelete:       %8.3f s wall, %7.3f s CPU  %6s files  %12s bytes  contents %s\n' "$u_wall" "$u_cpu" \
  "$u_files" "$(bytes "$work/undelete")" "$u_sum"
printf 'tsk_recover:    %8.3f s wall, %7.3f s CPU  %6s files  %12s bytes  contents %s\n' "$s_wall" "$s_cpu" \
  "$s_files" "$(bytes "$work/tsk")" "$s_sum"
printf 'floor:          %8.3f s wall (%s)\n' "$f_wall" "$f_line"
if [ "$u_files" = "$s_files" ] && [ "$u_sum" = "$s_sum" ]; then
  echo "same files: yes (count and contents)"
else
  echo "same files: NO"
fi
awk -v u="$u_wall" -v s="$s_wall" -v uc="$u_cpu" -v sc="$s_cpu" 'BEGIN {
  printf "tsk_recover / undelete: wall %.2fx, CPU %.2fx\n", (u > 0 ? s / u : 0), (uc > 0 ? sc / uc : 0) }'
awk -v u="$u_wall" -v s="$s_wall" -v f="$f_wall" 'BEGIN {
  printf "above the floor: undelete %.3f s, tsk_recover %.3f s\n", u - f, s - f }'
