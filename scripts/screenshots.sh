#!/usr/bin/env bash
# Renders the desktop program's pages and dialogs offscreen into DIR as PNG files, on the
# sample images (made into the build folder when missing): the drive page, the drive page
# while scanning, the file-type dialog, the scan page, the results view, the find and
# filter dialogs, the restore dialog, the scan page while recovering, the preview's picture,
# properties, hex dump and text pages, and the pictures other parts of the program add.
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
cmake --build "$build" -j"$(nproc)" --target undelete-gui >/dev/null
gui=$(cd "$build" && pwd)/undelete-gui
samples=$build/samples
bash tests/fixtures/build_all.sh "$samples" >/dev/null
# Run beside the images so the grid and the results show short names.
cd "$samples"
QT_QPA_PLATFORM=offscreen "$gui" --screenshots "$out" ntfs.img cases16.img fat32.img
