#!/usr/bin/env bash
# Configures and builds the whole project into build/, or only the targets named
# (scripts/build.sh programa: the program folder and the demo maker, as ./run.sh needs).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}
# Configure every time: folders that appear (a new layer) are picked up at configure time only.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ $# -gt 0 ]; then
  cmake --build build -j "$JOBS" --target "$@"
else
  cmake --build build -j "$JOBS"
fi
