#!/usr/bin/env bash
# Installs what is missing, builds, assembles build/program/ and starts the system on the demo data folder.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
scripts/build.sh
DEMO="DEMO$(date +%y)"
if [ -x build/program/impuesto_predial ]; then
  # The demo data folder of the current year, made by the system's own set-up pass when missing.
  if [ -z "${1:-}" ] && [ ! -d "build/program/$DEMO" ]; then
    build/app/make_demo build/program "$DEMO"
  fi
  exec build/program/impuesto_predial "${1:-$DEMO}"
fi
echo "Compilación terminada: el programa aún no tiene pantalla de inicio; se construyó el motor de tablas y sus pruebas (./test.sh)."
