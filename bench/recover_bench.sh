#!/usr/bin/env bash
# Times `undelete recover` of every deleted file against sleuthkit's `tsk_recover` (which
# by default writes out the unallocated, that is deleted, files) on the same image, one
# timed run each after a warm-up read of the image, and prints both times, what each
# wrote, and the ratio. The recovery job writes each file under a temporary name and
# renames it, and flushes the destination once (syncfs) at the end: it should stay about
# twice as fast as tsk_recover.
#
# usage: bench/recover_bench.sh [IMAGE]
#   IMAGE  a FAT or NTFS volume image; without it a FAT32 image of 80,000 deleted files
#          (80 folders of 1000 files of 100 to 1100 bytes, 8.3 names, since mtools is slow
#          with long names) is built once and cached in UNDELETE_BENCH_CACHE
#          (default /var/tmp/undelete-bench).
# UNDELETE=path picks the binary; by default a Release build is made in build-bench/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/undelete-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 LC_ALL=C TZ=UTC

undelete=${UNDELETE:-}
if [ -z "$undelete" ]; then
  cmake -S "$here" -B "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
  cmake --build "$here/build-bench" -j2 --target undelete >/dev/null
  undelete=$here/build-bench/cli/undelete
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
bytes() { du -sb "$1" | cut -f1; }
timed() {  # prints "wall user+sys" in seconds of the command
  local log
  log=$(mktemp)
  /usr/bin/time -f '%e %U %S' -o "$log" "$@" >/dev/null || true
  awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' "$log"
  rm -f "$log"
}

mkdir -p "$work/undelete" "$work/tsk"
cat "$image" >/dev/null   # both tools read from the page cache
sync
read -r u_wall u_cpu < <(timed "$undelete" recover "$image" --to "$work/undelete" --keep-paths --all-chances)
sync
read -r s_wall s_cpu < <(timed tsk_recover "$image" "$work/tsk")
# undelete flushes its destination (one syncfs) before it reports done; tsk_recover does
# not, so its flush is timed on its own and added for the fair comparison.
read -r f_wall _ < <(timed sync -f "$work/tsk")

printf 'image:          %s (%s bytes)\n' "$image" "$(stat -c %s "$image")"
printf 'undelete:       %8.3f s wall, %7.3f s CPU  %6s files  %12s bytes (flushed)\n' "$u_wall" "$u_cpu" \
  "$(summary "$work/undelete")" "$(bytes "$work/undelete")"
printf 'tsk_recover:    %8.3f s wall, %7.3f s CPU  %6s files  %12s bytes (+ %.3f s to flush)\n' "$s_wall" "$s_cpu" \
  "$(summary "$work/tsk")" "$(bytes "$work/tsk")" "$f_wall"
awk -v u="$u_wall" -v s="$s_wall" -v f="$f_wall" -v uc="$u_cpu" -v sc="$s_cpu" 'BEGIN {
  printf "ratio undelete/tsk_recover: wall %.2f, wall with its flush %.2f, CPU %.2f\n",
         (s > 0 ? u / s : 0), (s + f > 0 ? u / (s + f) : 0), (sc > 0 ? uc / sc : 0) }'
