#!/bin/bash
# Runs the preview on its costliest inputs, one process per input so each peak memory is
# its own. Usage: bench/preview_bench.sh BUILD_DIR (a build without sanitizers measures
# what users get).
set -euo pipefail
build=${1:?usage: preview_bench.sh BUILD_DIR}
for c in docx-nodes docx-text text-newlines text-line picture-large picture-claims; do
  QT_QPA_PLATFORM=offscreen "$build/bench/preview_bench" "$c"
done
