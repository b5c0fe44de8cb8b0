#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, then the fuzz targets' quick
# check (build-fuzz/); non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j "${JOBS:-$(nproc)}"
scripts/fuzz.sh
