#!/usr/bin/env bash
# Renders the desktop program's pages and dialogs offscreen into DIR as PNG files, on the
# sample images (made into the build folder when missing): the drive page, the drive page
# while scanning, the file-type dialog, the scan page, the results view, the find and
# filter dialogs, the restore dialog, the scan page while recovering, the preview's picture,
# properties, hex dump and text pages, and a copy of a failing disk with its ddrescue map
# (the drive page naming the map, the scan page saying what could not be read). Three
# sets: DIR/scale1 (scale factor 1, the platform's font), DIR/scale2 (scale factor 2) and
# DIR/font11 (an 11-point desktop font).
#   bash scripts/screenshots.sh DIR        (UNDELETE_BUILD=folder picks the build folder)
set -euo pipefail
out=${1:?usage: screenshots.sh DIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$(dirname "$0")/.."
build=${UNDELETE_BUILD:-build-release}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DUNDELETE_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target undelete-screenshots >/dev/null
renderer=$(cd "$build" && pwd)/undelete-screenshots
samples=$build/samples
bash tests/fixtures/build_all.sh "$samples" >/dev/null
# Run beside the images so the grid and the results show short names.
cd "$samples"
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 "$renderer" "$out/scale1" ntfs.img cases16.img fat32.img failing_ntfs.img
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=2 "$renderer" "$out/scale2" ntfs.img cases16.img fat32.img failing_ntfs.img
QT_QPA_PLATFORM=offscreen QT_SCALE_FACTOR=1 "$renderer" --font-points 11 "$out/font11" ntfs.img cases16.img fat32.img failing_ntfs.img
