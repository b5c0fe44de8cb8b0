#!/usr/bin/env bash
# Installs what is missing, builds, assembles build/program/ and starts the system on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
# Only what the run needs: the tests and benchmarks are built by ./test.sh.
scripts/build.sh programa
DEMO="DEMO$(date +%y)"
if [ -x build/program/impuesto_predial ]; then
  # The demo data folder of the current year, made by the system's own set-up pass when missing.
  if [ -z "${1:-}" ] && [ ! -d "build/program/$DEMO" ]; then
    build/app/make_demo build/program "$DEMO"
  fi
  exec build/program/impuesto_predial "${1:-$DEMO}"
fi
echo "No se encontró build/program/impuesto_predial después de compilar." >&2
exit 1
